#pragma once
// The system's photo picker: a navigation controller with a picker screen as its root.
#include "TovikSDK/TovikExport.h"
#include <functional>
#include <memory>

#include "platform/ui/NavigationController.h"

namespace tovik::platform {

class Image;
class ImagePickerController;

enum class ImagePickerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

class TOVIK_EXPORT ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPicking(ImagePickerController&, std::shared_ptr<Image> image) {}
    virtual void imagePickerControllerDidCancel(ImagePickerController&) {}
};

class TOVIK_EXPORT ImagePickerController : public NavigationController {
public:
    ImagePickerController();
    static Class* staticClass();

    ImagePickerSourceType sourceType = ImagePickerSourceType::PhotoLibrary;
    std::weak_ptr<ImagePickerControllerDelegate> delegate;

    // As a person's choice / cancel.
    void pick(std::shared_ptr<Image> image);
    void cancel();
};

}  // namespace tovik::platform
