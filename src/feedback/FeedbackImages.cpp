/*
 * Finds the folder of form images, trying the host's resource folder before the library's default
 * one, and loads images from it by name.
 */
#include "feedback/FeedbackImages.h"

#include <system_error>

#include "platform/foundation/Bundle.h"
#include "platform/graphics/Image.h"

namespace tovik {

namespace fs = std::filesystem;

std::optional<fs::path> FeedbackImages::bundlePath() {
    // Passing an error code makes is_directory return false for a missing or unreadable folder
    // instead of throwing.
    std::error_code ec;
    if (auto library = platform::Bundle::libraryBundle())
        if (auto p = library->pathForResource("TovikSDKFeedbackImages", "bundle"); p && fs::is_directory(*p, ec)) return p;
    fs::path fallback = platform::Bundle::defaultLibraryResourcePath() / kBundleName;
    if (fs::is_directory(fallback, ec)) return fallback;
    return std::nullopt;
}

std::shared_ptr<platform::Image> FeedbackImages::imageNamed(const std::string& name) {
    auto folder = bundlePath();
    if (!folder) return nullptr;
    return platform::Image::imageNamed(name, *folder);
}

}  // namespace tovik
