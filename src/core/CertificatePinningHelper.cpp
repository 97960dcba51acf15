#include "core/CertificatePinningHelper.h"

#include <cctype>

#include <system_error>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/net/HTTPSessionManager.h"
#include "platform/net/SecurityPolicy.h"

namespace tovik {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCertificateBundleName = "TovikSDKSSLCertificate.bundle";

// The target must not be empty: the search position would then never advance. Inserted text is not
// searched again.
std::string replacingOccurrences(const std::string& text, const std::string& target, const std::string& with) {
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (;;) {
        auto at = text.find(target, from);
        if (at == std::string::npos) break;
        out.append(text, from, at - from);
        out += with;
        from = at + target.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

// Certificate names come from addresses in the remote configuration: a name must stay a plain file
// name inside the certificate bundle.
bool isSafeCertificateName(const std::string& name) {
    if (name.empty()) return false;
    if (name.find('\0') != std::string::npos) return false;
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
    // This also refuses names with two dots in the middle, such as "a..b".
    if (name.find("..") != std::string::npos) return false;
    return true;
}

bool isInside(const fs::path& file, const fs::path& folder) {
    std::error_code ec;
    // Resolves symbolic links and needs an existing path, so a link is judged by where it leads.
    // Errors come back through the code instead of an exception and count as not inside.
    fs::path resolvedFile = fs::canonical(file, ec);
    if (ec) return false;
    fs::path resolvedFolder = fs::canonical(folder, ec);
    if (ec) return false;
    // Only a direct child of the folder passes; a file in a subfolder does not.
    return resolvedFile.parent_path() == resolvedFolder;
}

}  // namespace

std::string CertificatePinningHelper::cleanUrl(const std::string& url) {
    std::string name = replacingOccurrences(url, "https://", "");
    name = replacingOccurrences(name, "http://", "");
    // Only a slash right after ".com" is dropped. A host ending in ".com/" becomes a usable name,
    // "host.com/v1" becomes "host.comv1", and "host.org/" keeps its slash and is refused by the
    // name check.
    return replacingOccurrences(name, ".com/", ".com");
}

std::string CertificatePinningHelper::baseAddressOfHost(const std::string& url) {
    std::string rest = url;
    const auto scheme = rest.find("://");
    if (scheme != std::string::npos) rest = rest.substr(scheme + 3);
    // The authority ends at the path, the query or the fragment.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
    std::string host;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos) return {};
        host = rest.substr(0, close + 1);
    } else {
        host = rest.substr(0, rest.find(':'));
    }
    if (host.empty()) return {};
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "https://" + host + "/";
}

std::optional<platform::CertificateData> CertificatePinningHelper::certificateDataForUrl(const std::string& url) {
    const std::string name = cleanUrl(url);
    if (!isSafeCertificateName(name)) return std::nullopt;
    auto library = platform::Bundle::libraryBundle();
    if (!library) return std::nullopt;
    auto certificates = platform::Bundle::bundleWithPath(library->resourcePath() / kCertificateBundleName);
    if (!certificates) return std::nullopt;
    auto file = certificates->pathForResource(name, "der");
    // The name check looks at text only; this one looks at the file actually found.
    if (!file || !isInside(*file, certificates->resourcePath())) return std::nullopt;
    auto bytes = platform::FileManager::defaultManager().contentsAtPath(*file);
    // An empty file counts as no certificate.
    if (!bytes || bytes->empty()) return std::nullopt;
    return bytes;
}

bool CertificatePinningHelper::addSecurityPolicy(const std::shared_ptr<platform::HTTPSessionManager>& manager,
                                                 const std::string& url) {
    if (!manager) return false;
    const std::string name = cleanUrl(url);
    auto policy = platform::SecurityPolicy::policyWithPinningMode(platform::SSLPinningMode::Certificate);
    // Set before the lookup, so a false result does not mean the manager was left unchanged: it
    // already has the certificate pinning policy.
    manager->setSecurityPolicy(policy);
    // The lookup cleans its argument again, which leaves an ordinary cleaned host name as it is.
    auto certificate = certificateDataForUrl(name);
    if (!certificate) return false;
    policy->setPinnedCertificates({*certificate});
    return true;
}

}  // namespace tovik
