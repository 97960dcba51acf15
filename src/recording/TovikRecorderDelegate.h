#pragma once
// What a frame recorder asks of the one who runs it (the recording controller): the views whose area
// is painted over in every frame, the views never painted over (nor anything inside them), and the
// news that the interface orientation changed so the running segment must end and a new one begin.
// Every operation is called on the main thread.
#include <memory>
#include <vector>

namespace tovik::platform {
class View;
}

namespace tovik {

class TovikRecorderDelegate {
public:
    virtual ~TovikRecorderDelegate() = default;
    // Views to mask, read on every mask pass.
    virtual std::vector<std::shared_ptr<platform::View>> maskableViews() = 0;
    // Views that are never masked, nor is any view inside them.
    virtual std::vector<std::shared_ptr<platform::View>> unMaskedViews() = 0;
    // A tick found the status-bar orientation changed after one had been seen.
    virtual void videoCaptureSizeDidChange() = 0;
};

}  // namespace tovik
