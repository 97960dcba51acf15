#pragma once
// The images of the form's cells ("star", "check", "close"), PNG files of the resource bundle
// "TovikSDKFeedbackImages.bundle". The bundle is looked up in the library's resource folder and,
// when a host pointed that folder elsewhere without it, in the library's own default folder (the
// installed share/TovikSDK/resources, or the source tree's resources/ in a build tree).
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tovik::platform {
class Image;
}

namespace tovik {

class FeedbackImages {
public:
    static constexpr const char* kBundleName = "TovikSDKFeedbackImages.bundle";
    static std::optional<std::filesystem::path> bundlePath();
    // Null when the bundle or the image is missing.
    static std::shared_ptr<platform::Image> imageNamed(const std::string& name);
};

}  // namespace tovik
