/*
 * Runs the demo's server inside the process and redirects the process-wide platform settings to it
 * until destruction. start() goes from folders to server to network overrides, because the
 * overrides are built from the running server's hosts, target and trust anchor. The header's
 * accessors dereference pointers that start() fills, so they must not be called before it.
 */
#include "DemoServices.h"

#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/net/NetworkSettings.h"

namespace demo {

namespace fs = std::filesystem;
using namespace tovik;

DemoServices::DemoServices(fs::path workDir, std::string accessToken, fs::path configFile)
    : work_(std::move(workDir)), token_(std::move(accessToken)), configFile_(std::move(configFile)) {}

DemoServices::~DemoServices() {
    if (!server_) return;
    auto& settings = platform::NetworkSettings::shared();
    // The settings outlive this object, so the mappings go before the server stops. The key must
    // match the one start() used, host plus ":443".
    for (const auto& host : server_->hosts()) settings.removeHostOverride(host + ":443");
    settings.setExtraTrustAnchorFile(std::nullopt);
    server_->stop();
}

bool DemoServices::start() {
    std::error_code ec;
    const fs::path resources = work_ / "resources";
    const fs::path certificates = resources / "TovikSDKSSLCertificate.bundle";
    fs::create_directories(certificates, ec);
    fs::create_directories(recordDir(), ec);

    // The host app's container and the library's resource folder live in the work folder, so that
    // what the library stores can be looked at after the run.
    platform::AppContainer::setRoot(work_ / "container");
    platform::Bundle::setLibraryResourcePath(resources);

    devserver::DevServerOptions options;
    options.certBundleDir = certificates;
    options.recordDir = recordDir();
    options.trustAnchorFile = work_ / "trust-anchor.pem";
    options.configFile = configFile_;
    server_ = std::make_unique<devserver::DevServer>(options);
    events_ = std::make_shared<devserver::EventCollectionService>(token_, recordDir());
    server_->addService(events_);
    feedback_ = std::make_shared<devserver::FeedbackService>(fs::path(TOVIK_SOURCE_DIR) / "examples/demo/forms", recordDir());
    server_->addService(feedback_);
    // On failure no override has been set yet, but server_ stays filled, so the destructor still
    // runs its full teardown.
    if (!server_->start()) return false;

    auto& settings = platform::NetworkSettings::shared();
    for (const auto& host : server_->hosts()) settings.setHostOverride(host + ":443", server_->overrideTarget());
    settings.setExtraTrustAnchorFile(server_->trustAnchorFile());
    return true;
}

}  // namespace demo
