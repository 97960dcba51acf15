/*
 * Builds a navigation controller around a placeholder picker screen and passes a choice or a
 * cancel on to the delegate. Neither call dismisses the picker, so that is up to the delegate.
 */
#include "platform/ui/ImagePickerController.h"

#include "platform/runtime/Runtime.h"

namespace tovik::platform {

Class* ImagePickerController::staticClass() {
    static Class* cls = [] {
        Class* c = Runtime::registerClass("UIImagePickerController", NavigationController::staticClass());
        Runtime::registerClass("PUPhotoPickerHostViewController", ViewController::staticClass());
        return c;
    }();
    return cls;
}

namespace {
std::shared_ptr<ViewController> pickerRoot() {
    // This runs before the constructor body, so the host class must be registered here or the
    // lookup by name below would come too early.
    ImagePickerController::staticClass();
    auto root = std::make_shared<ViewController>();
    root->setClass(Runtime::classNamed("PUPhotoPickerHostViewController"));
    root->setTitle("Photos");
    return root;
}
}  // namespace

ImagePickerController::ImagePickerController() : NavigationController(pickerRoot()) { setClass(staticClass()); }

void ImagePickerController::pick(std::shared_ptr<Image> image) {
    // The locked pointer keeps the delegate alive during the call.
    if (auto d = delegate.lock()) d->imagePickerControllerDidFinishPicking(*this, std::move(image));
}

void ImagePickerController::cancel() {
    if (auto d = delegate.lock()) d->imagePickerControllerDidCancel(*this);
}

}  // namespace tovik::platform
