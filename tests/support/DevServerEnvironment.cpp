/*
 * Redirects process-wide platform state to a temporary folder and an in-process server for the
 * lifetime of one object. The constructor saves the container root and the library resource path,
 * replaces them, starts the server and then installs host overrides, because the target port is
 * known only after the start. The destructor takes the overrides away before it stops the server,
 * then restores the saved paths and deletes the folder.
 */
#include "support/DevServerEnvironment.h"

#include <stdlib.h>

#include <system_error>

#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "devserver/PortalService.h"
#include "platform/net/NetworkSettings.h"

namespace tovik::testsupport {

namespace fs = std::filesystem;

namespace {
fs::path makeTempRoot() {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "tovik-it-XXXXXX").string();
    // mkdtemp replaces the six X characters in the buffer itself, so the pattern must be a
    // writable string.
    if (char* made = ::mkdtemp(pattern.data())) return made;
    return fs::temp_directory_path(ec) / "tovik-it-fallback";
}
}  // namespace

DevServerEnvironment::DevServerEnvironment(std::function<void(devserver::DevServer&)> beforeStart)
    : root_(makeTempRoot()) {
    std::error_code ec;
    fs::create_directories(certificateBundle(), ec);
    savedContainer_ = platform::AppContainer::root();
    auto library = platform::Bundle::libraryBundle();
    savedResources_ = library ? library->resourcePath() : fs::path();
    platform::AppContainer::setRoot(appContainer());
    platform::Bundle::setLibraryResourcePath(resourceFolder());

    devserver::DevServerOptions options;
    options.certBundleDir = certificateBundle();
    options.recordDir = recordFolder();
    options.trustAnchorFile = root_ / "trust-anchor.pem";
    server_ = std::make_unique<devserver::DevServer>(options);
    if (beforeStart) beforeStart(*server_);
    // A failed start ends here with no overrides installed, and started() then returns false.
    if (!server_->start()) return;

    auto& settings = platform::NetworkSettings::shared();
    for (const auto& host : server_->hosts()) settings.setHostOverride(host + ":443", server_->overrideTarget());
    settings.setHostOverride(server_->portal().publicHostAndPort(), server_->portal().overrideTarget());
    settings.setExtraTrustAnchorFile(server_->trustAnchorFile());
}

DevServerEnvironment::~DevServerEnvironment() {
    auto& settings = platform::NetworkSettings::shared();
    for (const auto& host : server_->hosts()) settings.removeHostOverride(host + ":443");
    settings.removeHostOverride(server_->portal().publicHostAndPort());
    settings.setExtraTrustAnchorFile(std::nullopt);
    server_->stop();
    if (!savedContainer_.empty()) platform::AppContainer::setRoot(savedContainer_);
    if (!savedResources_.empty()) platform::Bundle::setLibraryResourcePath(savedResources_);
    std::error_code ec;
    // The error_code overload reports a failed deletion through ec instead of throwing from the
    // destructor.
    fs::remove_all(root_, ec);
}

bool DevServerEnvironment::started() const { return server_ && server_->isRunning(); }

}  // namespace tovik::testsupport
