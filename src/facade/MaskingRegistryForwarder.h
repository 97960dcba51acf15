#pragma once
// Where the facade's masking operations go: the recording controller's masking registry (the masked
// and the never-masked views) and its automatic pass over the key window. Every slot goes to that
// registry unless replaced with setProviders() (an empty slot keeps its default); tests install fakes
// that way.
#include <functional>
#include <memory>
#include <vector>

namespace tovik::platform {
class View;
}

namespace tovik {

class MaskingRegistryForwarder {
public:
    using ViewPtr = std::shared_ptr<platform::View>;
    struct Providers {
        std::function<void(const ViewPtr&)> addToMaskedView;
        std::function<void(const ViewPtr&)> removeFromMaskedView;
        std::function<void(const std::vector<ViewPtr>&)> addToMaskedViews;
        std::function<void(const std::vector<ViewPtr>&)> removeFromMaskedViews;
        // The automatic masking pass over the application's key window.
        std::function<void()> addAllTextFieldsAsMaskableViews;
    };

    static void setProviders(Providers providers);

    static void addToMaskedView(const ViewPtr& view);
    static void removeFromMaskedView(const ViewPtr& view);
    static void addToMaskedViews(const std::vector<ViewPtr>& views);
    static void removeFromMaskedViews(const std::vector<ViewPtr>& views);
    static void addAllTextFieldsAsMaskableViews();

private:
    static std::shared_ptr<const Providers> providers();
};

}  // namespace tovik
