/*
 * Runs an HTTPS server on a background thread that records requests, can answer them with faults,
 * and otherwise passes them to the routes of its services. start() prepares the certificate files,
 * installs the handlers, binds the port, opens the portal's listener and launches the thread;
 * stop() ends the delays, the thread and the portal. A request meets the pre-routing handler
 * first, which records it, looks up a fault and then either answers or lets routing continue.
 * mutex_ guards requests, faults and the service list, while stopMutex_ serves the interruptible
 * delays.
 */
#include "devserver/DevServer.h"

#include <httplib.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <system_error>

#include "TovikSDK/TovikConstants.h"
#include "devserver/ConfigService.h"
#include "devserver/PortalService.h"
#include "devserver/ReplayUploadService.h"

namespace tovik::devserver {

namespace fs = std::filesystem;

namespace {

double wallMilliseconds() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

bool isCredentialHeader(const std::string& name) {
    return ::strcasecmp(name.c_str(), tovik::HEADER_X_AUTHORIZED_TOKEN) == 0 ||
           ::strcasecmp(name.c_str(), "authorization") == 0;
}

bool writeBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

// Process id and counter give each server its own folder, so servers in one process do not
// overwrite each other's trust anchor.
fs::path defaultAnchorFolder() {
    static std::atomic<int> counter{0};
    std::error_code ec;
    fs::path folder = fs::temp_directory_path(ec) /
                      ("tovik-devserver-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    fs::create_directories(folder, ec);
    return folder;
}

}  // namespace

std::vector<std::string> DevServer::defaultHosts() {
    return {"config.tovik.com",   "config-dev.tovik.com", "collect.tovik.com", "replay.tovik.com",
            "feedback.tovik.com", "portal.tovik.com",     "portal-dev.tovik.com"};
}

// options_ is declared before the services, so it is already filled when replay_ reads recordDir
// from it.
DevServer::DevServer(DevServerOptions options)
    : options_(std::move(options)),
      config_(std::make_shared<ConfigService>()),
      portal_(std::make_shared<PortalService>()),
      replay_(std::make_shared<ReplayUploadService>(options_.recordDir)) {
    hosts_ = options_.hosts.empty() ? defaultHosts() : options_.hosts;
    services_.push_back(config_);
    services_.push_back(portal_);
    services_.push_back(replay_);
    if (!options_.configFile.empty()) config_->loadConfigDocument(options_.configFile);
}

DevServer::~DevServer() { stop(); }

ConfigService& DevServer::config() { return *config_; }
PortalService& DevServer::portal() { return *portal_; }
ReplayUploadService& DevServer::replay() { return *replay_; }

// start() copies the service list once, so a service added later gets no routes until the next
// start.
void DevServer::addService(std::shared_ptr<DevService> service) {
    std::lock_guard lock(mutex_);
    services_.push_back(std::move(service));
}

bool DevServer::start() {
    if (running_) return true;
    certificate_ = options_.certSourceDir.empty() ? ServerCertificate::generate(hosts_)
                                                  : ServerCertificate::loadFromFolder(options_.certSourceDir);
    if (!certificate_) return false;

    std::error_code ec;
    if (!options_.certBundleDir.empty()) {
        fs::create_directories(options_.certBundleDir, ec);
        const auto der = certificate_->der();
        for (const auto& host : hosts_)
            if (!writeBytes(options_.certBundleDir / (host + ".der"), der)) return false;
    }
    if (!options_.trustAnchorFile.empty())
        anchorFile_ = options_.trustAnchorFile;
    else if (!options_.recordDir.empty())
        anchorFile_ = options_.recordDir / "devserver-trust-anchor.pem";
    else
        anchorFile_ = defaultAnchorFolder() / "devserver-trust-anchor.pem";
    if (!certificate_->writeCertificatePem(anchorFile_)) return false;
    if (!options_.recordDir.empty()) fs::create_directories(options_.recordDir, ec);

    auto server = std::make_unique<httplib::SSLServer>(certificate_->x509(), certificate_->privateKey());
    if (!server->is_valid()) return false;
    server->set_keep_alive_max_count(1);
    server->set_read_timeout(10, 0);

    // httplib calls this before it matches a route or reads the body, so the size comes from
    // Content-Length and not from the bytes received.
    server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        auto q = req.target.find('?');
        if (q != std::string::npos) r.query = req.target.substr(q + 1);
        for (const auto& [key, value] : req.headers) {
            // httplib adds these four entries to the headers itself, so they are not part of what
            // the client sent.
            if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" || key == "LOCAL_PORT") continue;
            r.headers.emplace_back(key, value);
        }
        const auto length = r.header("Content-Length");
        if (!length.empty()) r.bodySize = static_cast<std::size_t>(std::strtoull(length.c_str(), nullptr, 10));
        r.timeMs = wallMilliseconds();
        // Recording comes before the fault lookup, so delayed, dropped and refused requests are
        // recorded as well.
        record(std::move(r));

        auto fault = faultFor(req.path);
        if (!fault) return httplib::Server::HandlerResponse::Unhandled;
        // The delay combines with the other faults: a fault with a delay of 2 and status 503
        // answers 503 after two seconds, while a delay alone falls through to the normal route.
        if (fault->delaySeconds > 0) interruptibleSleep(fault->delaySeconds);
        if (fault->dropConnection) {
            res.set_header("Connection", "close");
            // Returning false aborts the chunked body after the headers have gone out, so the
            // client never gets the terminating chunk.
            res.set_chunked_content_provider("application/octet-stream",
                                             [](std::size_t, httplib::DataSink&) { return false; });
            return httplib::Server::HandlerResponse::Handled;
        }
        if (fault->status) {
            res.status = *fault->status;
            if (fault->body) res.set_content(*fault->body, "text/plain");
            res.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server->Get("/status", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(statusDocument().dump(), "application/json");
    });
    std::vector<std::shared_ptr<DevService>> services;
    {
        // The list is copied so that registerRoutes runs without mutex_, which lets a service call
        // locking methods such as setFault() from there.
        std::lock_guard lock(mutex_);
        services = services_;
    }
    for (const auto& service : services) service->registerRoutes(*this, *server);

    // Binding happens before the thread exists, so the port number, chosen by the system when
    // options_.port is 0, is known before the listener thread starts.
    int port = options_.port == 0 ? server->bind_to_any_port("127.0.0.1")
                                  : (server->bind_to_port("127.0.0.1", options_.port) ? options_.port : -1);
    if (port <= 0) return false;
    if (!portal_->startListening(*certificate_, options_.recordDir)) return false;
    port_ = static_cast<std::uint16_t>(port);
    {
        // A server started again after stop() needs this reset, or each delay would end at once.
        std::lock_guard lock(stopMutex_);
        stopping_ = false;
    }
    http_ = std::move(server);
    // The thread uses a raw pointer, which stays valid because stop() joins the thread before
    // resetting http_.
    thread_ = std::thread([http = http_.get()] { http->listen_after_bind(); });
    // Polls up to 500 times 2 ms, about one second, since httplib's stop() acts only on a server
    // that is already running.
    for (int i = 0; i < 500 && !http_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    running_ = true;
    return true;
}

// Delays must be woken before the join: a handler sleeping in interruptibleSleep() would otherwise
// hold up the listener thread until its time ran out.
void DevServer::stop() {
    if (!http_) return;
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopCv_.notify_all();
    http_->stop();
    if (thread_.joinable()) thread_.join();
    portal_->stopListening();
    http_.reset();
    running_ = false;
}

bool DevServer::isRunning() const { return running_; }
std::uint16_t DevServer::port() const { return port_; }
const std::vector<std::string>& DevServer::hosts() const { return hosts_; }
std::string DevServer::overrideTarget() const { return "127.0.0.1:" + std::to_string(port_); }
fs::path DevServer::trustAnchorFile() const { return anchorFile_; }
std::vector<std::uint8_t> DevServer::certificateDer() const {
    return certificate_ ? certificate_->der() : std::vector<std::uint8_t>{};
}

void DevServer::interruptibleSleep(double seconds) {
    std::unique_lock lock(stopMutex_);
    stopCv_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_; });
}

void DevServer::record(RecordedRequest request) {
    std::lock_guard lock(mutex_);
    if (!options_.recordDir.empty()) {
        // Redaction touches this JSON copy only; requests() still returns credential headers with
        // their values.
        auto line = request.toJson();
        for (auto& [key, value] : line["headers"].items())
            if (isCredentialHeader(key)) value = "<redacted>";
        std::ofstream out(options_.recordDir / "requests.jsonl", std::ios::app);
        out << line.dump() << '\n';
    }
    requests_.push_back(std::move(request));
}

std::vector<RecordedRequest> DevServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> DevServer::requestsForPath(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> out;
    for (const auto& r : requests_)
        if (r.path == path) out.push_back(r);
    return out;
}

std::size_t DevServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void DevServer::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void DevServer::setFault(const std::string& pathPrefix, Fault fault) {
    std::lock_guard lock(mutex_);
    faults_[pathPrefix] = fault;
}

void DevServer::clearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::optional<Fault> DevServer::faultFor(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::optional<Fault> best;
    std::size_t bestLength = 0;
    for (const auto& [prefix, fault] : faults_) {
        if (path.compare(0, prefix.size(), prefix) != 0) continue;
        // Example: with faults for "" and "/v1", the path "/v1/events" first takes the empty
        // prefix and then "/v1", whose length 3 beats 0.
        if (!best || prefix.size() >= bestLength) {
            best = fault;
            bestLength = prefix.size();
        }
    }
    return best;
}

nlohmann::json DevServer::statusDocument() const {
    std::lock_guard lock(mutex_);
    nlohmann::json byPath = nlohmann::json::object();
    for (const auto& r : requests_) byPath[r.path] = byPath.value(r.path, 0) + 1;
    nlohmann::json doc = {{"requests", requests_.size()}, {"byPath", byPath}};
    nlohmann::json services = nlohmann::json::object();
    // status() runs while mutex_ is held, so a service must not call requests() or other locking
    // methods of the server from it.
    for (const auto& service : services_) services[service->name()] = service->status();
    doc["services"] = services;
    return doc;
}

}  // namespace tovik::devserver
