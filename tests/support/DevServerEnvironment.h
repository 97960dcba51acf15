#pragma once
// For integration tests: a temporary app container and library resource folder (with
// TovikSDKSSLCertificate.bundle/), an in-process DevServer writing its certificates into that
// bundle, and NetworkSettings mapping every devserver host to it and trusting its certificate.
// Everything is undone on destruction (settings cleared, folders removed).
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "devserver/DevServer.h"

namespace tovik::testsupport {

class DevServerEnvironment {
public:
    // `beforeStart` may add services or set state on the server before it starts listening.
    explicit DevServerEnvironment(std::function<void(devserver::DevServer&)> beforeStart = {});
    ~DevServerEnvironment();
    DevServerEnvironment(const DevServerEnvironment&) = delete;
    DevServerEnvironment& operator=(const DevServerEnvironment&) = delete;

    bool started() const;
    devserver::DevServer& server() { return *server_; }

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path appContainer() const { return root_ / "container"; }
    std::filesystem::path resourceFolder() const { return root_ / "resources"; }
    std::filesystem::path certificateBundle() const { return resourceFolder() / "TovikSDKSSLCertificate.bundle"; }
    std::filesystem::path recordFolder() const { return root_ / "records"; }

    // "https://<host>/"
    static std::string baseUrl(const std::string& host) { return "https://" + host + "/"; }

private:
    std::filesystem::path root_;
    std::filesystem::path savedContainer_;
    std::filesystem::path savedResources_;
    std::unique_ptr<devserver::DevServer> server_;
};

}  // namespace tovik::testsupport
