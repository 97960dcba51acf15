/*
 * Answers two GET routes, each from a body and a status held in memory, and counts the requests to
 * both. Setters can change the answers while the server runs: a mutex guards bodies and statuses,
 * and the counters are atomic so that status() reads them without the mutex.
 */
#include "devserver/ConfigService.h"

#include <httplib.h>

#include <fstream>
#include <sstream>

namespace tovik::devserver {

void ConfigService::registerRoutes(DevServer&, httplib::Server& http) {
    http.Get("/appconfig", [this](const httplib::Request&, httplib::Response& res) {
        configRequests_.fetch_add(1);
        std::lock_guard lock(mutex_);
        res.status = configStatus_;
        res.set_content(config_, "application/json");
    });
    http.Get("/userfilter/config", [this](const httplib::Request&, httplib::Response& res) {
        userFilterRequests_.fetch_add(1);
        std::lock_guard lock(mutex_);
        res.status = userFilterStatus_;
        res.set_content(userFilter_, "application/json");
    });
}

nlohmann::json ConfigService::status() const {
    return {{"configRequests", configRequests_.load()}, {"userFilterRequests", userFilterRequests_.load()}};
}

void ConfigService::setConfigDocument(std::string body) {
    std::lock_guard lock(mutex_);
    config_ = std::move(body);
}

bool ConfigService::loadConfigDocument(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened leaves the current document in place.
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    // setConfigDocument takes the mutex itself, so this method must not hold it: std::mutex is not
    // recursive.
    setConfigDocument(text.str());
    return true;
}

std::string ConfigService::configDocument() const {
    std::lock_guard lock(mutex_);
    return config_;
}

void ConfigService::setConfigStatus(int status) {
    std::lock_guard lock(mutex_);
    configStatus_ = status;
}

void ConfigService::setUserFilterBody(std::string body) {
    std::lock_guard lock(mutex_);
    userFilter_ = std::move(body);
}

void ConfigService::setUserFilterStatus(int status) {
    std::lock_guard lock(mutex_);
    userFilterStatus_ = status;
}

}  // namespace tovik::devserver
