#pragma once
// The local stand-in of the library's services: HTTPS on 127.0.0.1 only, one listener for every
// service host (all ending in ".com"), a certificate generated at start (or loaded from a folder)
// whose DER is written as "<host>.der" into a certificate bundle folder and whose PEM is the trust
// anchor that NetworkSettings points at.
//
// Every request is recorded as it arrives: appended as a JSON line to "<recordDir>/requests.jsonl"
// and kept in memory (requests()). Faults (an answered status, a delay, a dropped connection) apply
// to the paths that start with a prefix. GET "/status" reports counts.
//
// Services add their routes in files of their own: a DevService registers its routes on start and
// contributes to "/status" (see ConfigService for the configuration service and its user filter).
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "devserver/RecordedRequest.h"
#include "devserver/ServerCertificate.h"

namespace httplib {
class Server;
}

namespace tovik::devserver {

class DevServer;
class ConfigService;
class PortalService;
class ReplayUploadService;

// One service's routes.
class DevService {
public:
    virtual ~DevService() = default;
    virtual std::string name() const = 0;
    virtual void registerRoutes(DevServer& server, httplib::Server& http) = 0;
    // Counts for "/status" (under the service's name).
    virtual nlohmann::json status() const { return nlohmann::json::object(); }
};

struct Fault {
    std::optional<int> status;     // answer this status (empty body) instead of the route
    double delaySeconds = 0;       // wait this long before handling
    bool dropConnection = false;   // close the connection mid-answer (the status line and headers
                                   // go out, the body never completes): the client sees a lost
                                   // connection
    std::optional<std::string> body = std::nullopt;  // with a status: answer this text/plain body (not JSON, say)
};

struct DevServerOptions {
    std::uint16_t port = 0;  // 0: an ephemeral port
    std::vector<std::string> hosts;  // empty: DevServer::defaultHosts()
    std::filesystem::path recordDir;            // empty: keep records in memory only
    std::filesystem::path certBundleDir;        // empty: write no "<host>.der"
    std::filesystem::path certSourceDir;        // empty: generate; else load cert.pem/key.pem from it
    std::filesystem::path trustAnchorFile;      // empty: "<recordDir or temp>/devserver-trust-anchor.pem"
    std::filesystem::path configFile;           // the configuration document answered by /appconfig
};

class DevServer {
public:
    static std::vector<std::string> defaultHosts();

    explicit DevServer(DevServerOptions options = {});
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Loads/generates the certificate, writes the certificate files, registers every service's routes
    // and listens. False (and not running) when any step fails.
    bool start();
    void stop();
    bool isRunning() const;

    std::uint16_t port() const;
    const std::vector<std::string>& hosts() const;
    // "127.0.0.1:<port>": the host override target for every host.
    std::string overrideTarget() const;
    std::filesystem::path trustAnchorFile() const;
    std::vector<std::uint8_t> certificateDer() const;
    const std::optional<ServerCertificate>& certificate() const { return certificate_; }

    // Recorded requests (thread-safe snapshots).
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsForPath(const std::string& path) const;
    std::size_t requestCount() const;
    void clearRequests();

    // Faults for the paths that start with `pathPrefix` ("" = every path); the longest prefix wins.
    void setFault(const std::string& pathPrefix, Fault fault);
    void clearFaults();

    // Services. Add before start(). The configuration service and the replay upload service (records
    // under the record folder) are always there.
    void addService(std::shared_ptr<DevService> service);
    ConfigService& config();
    // The portal's device browser (a WebSocket endpoint over TLS on a port of its own), always there;
    // it listens from start() to stop() with the server's certificate.
    PortalService& portal();
    ReplayUploadService& replay();

    // For route files: wait up to `seconds`, returning early when the server stops.
    void interruptibleSleep(double seconds);

private:
    void record(RecordedRequest request);
    std::optional<Fault> faultFor(const std::string& path) const;
    nlohmann::json statusDocument() const;

    DevServerOptions options_;
    std::vector<std::string> hosts_;
    std::optional<ServerCertificate> certificate_;
    std::filesystem::path anchorFile_;
    std::unique_ptr<httplib::Server> http_;
    std::thread thread_;
    std::uint16_t port_ = 0;
    bool running_ = false;

    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    std::map<std::string, Fault> faults_;
    std::vector<std::shared_ptr<DevService>> services_;
    std::shared_ptr<ConfigService> config_;
    std::shared_ptr<PortalService> portal_;
    std::shared_ptr<ReplayUploadService> replay_;

    std::mutex stopMutex_;
    std::condition_variable stopCv_;
    bool stopping_ = false;
};

}  // namespace tovik::devserver
