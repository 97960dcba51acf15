#include "facade/MaskingRegistryForwarder.h"
#include "core/support/AtomicSharedPointer.h"
#include "recording/VideoRecorder.h"

#include <atomic>

namespace tovik {

namespace {

MaskingRegistryForwarder::Providers withDefaults(MaskingRegistryForwarder::Providers p) {
    using ViewPtr = MaskingRegistryForwarder::ViewPtr;
    // The recorder is looked up inside the lambda, when a view is masked, so building the table
    // does not touch it.
    if (!p.addToMaskedView) p.addToMaskedView = [](const ViewPtr& v) { VideoRecorder::sharedInstance().addToMaskedView(v); };
    if (!p.removeFromMaskedView)
        p.removeFromMaskedView = [](const ViewPtr& v) { VideoRecorder::sharedInstance().removeFromMaskedView(v); };
    if (!p.addToMaskedViews)
        p.addToMaskedViews = [](const std::vector<ViewPtr>& v) { VideoRecorder::sharedInstance().addToMaskedViews(v); };
    if (!p.removeFromMaskedViews) {
        p.removeFromMaskedViews = [](const std::vector<ViewPtr>& v) {
            VideoRecorder::sharedInstance().removeFromMaskedViews(v);
        };
    }
    if (!p.addAllTextFieldsAsMaskableViews)
        p.addAllTextFieldsAsMaskableViews = [] { VideoRecorder::sharedInstance().addAllTextFieldsAsMaskableViews(); };
    return p;
}

AtomicSharedPointer<const MaskingRegistryForwarder::Providers>& slot() {
    // Never destroyed: layout hooks may still mask views while the process exits.
    static auto* s = new AtomicSharedPointer<const MaskingRegistryForwarder::Providers>(
        std::make_shared<const MaskingRegistryForwarder::Providers>(withDefaults({})));
    return *s;
}

}  // namespace

void MaskingRegistryForwarder::setProviders(Providers providers) {
    // Gaps are filled from the defaults, not from the table in force. Replacing one slot and later
    // passing a table with only another slot set puts the first back to its default.
    slot().store(std::make_shared<const Providers>(withDefaults(std::move(providers))));
}

std::shared_ptr<const MaskingRegistryForwarder::Providers> MaskingRegistryForwarder::providers() { return slot().load(); }

// The returned shared_ptr lives until the call ends, so a table swapped out meanwhile stays valid
// for it.
void MaskingRegistryForwarder::addToMaskedView(const ViewPtr& view) { providers()->addToMaskedView(view); }
void MaskingRegistryForwarder::removeFromMaskedView(const ViewPtr& view) { providers()->removeFromMaskedView(view); }
void MaskingRegistryForwarder::addToMaskedViews(const std::vector<ViewPtr>& views) { providers()->addToMaskedViews(views); }
void MaskingRegistryForwarder::removeFromMaskedViews(const std::vector<ViewPtr>& views) {
    providers()->removeFromMaskedViews(views);
}
void MaskingRegistryForwarder::addAllTextFieldsAsMaskableViews() { providers()->addAllTextFieldsAsMaskableViews(); }

}  // namespace tovik
