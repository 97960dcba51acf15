#pragma once
// The configuration service and its user filter:
//   GET /appconfig?lib=ios&apv=..&bt=..  -> the configuration document (settable, or from a file),
//                                          status settable (default 200)
//   GET /userfilter/config?userid=..     -> a settable JSON body (default {}), status settable
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>

#include "devserver/DevServer.h"

namespace tovik::devserver {

class ConfigService : public DevService {
public:
    std::string name() const override { return "config"; }
    void registerRoutes(DevServer& server, httplib::Server& http) override;
    nlohmann::json status() const override;

    void setConfigDocument(std::string body);
    bool loadConfigDocument(const std::filesystem::path& file);
    std::string configDocument() const;
    void setConfigStatus(int status);

    void setUserFilterBody(std::string body);
    void setUserFilterStatus(int status);

private:
    mutable std::mutex mutex_;
    std::string config_ = "{}";
    int configStatus_ = 200;
    std::string userFilter_ = "{}";
    int userFilterStatus_ = 200;
    std::atomic<int> configRequests_{0};
    std::atomic<int> userFilterRequests_{0};
};

}  // namespace tovik::devserver
