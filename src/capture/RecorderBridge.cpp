/*
 * Sends each capture call for masking data or the frame time through a replaceable function held
 * in one shared table. A published table is never modified: installing operations copies it,
 * changes the copy and swaps the pointer, while the static forwarders load the current pointer and
 * call through it. The table starts out filled with defaults and merging never empties a slot, so
 * the forwarders call without testing first.
 */
#include "capture/RecorderBridge.h"
#include "core/support/AtomicSharedPointer.h"
#include "recording/TovikRecorder.h"
#include "recording/VideoRecorder.h"

#include <atomic>

namespace tovik {

namespace {

// A slot that is already filled passes through unchanged. On return each slot is callable, which
// the forwarders rely on: calling an empty std::function throws std::bad_function_call. A slot
// added to Providers therefore needs a default here as well as a merge step in setProviders().
RecorderBridge::Providers withDefaults(RecorderBridge::Providers p) {
    // The masking registry of the recording controller.
    if (!p.defaultMaskableClasses)
        p.defaultMaskableClasses = [] { return VideoRecorder::sharedInstance().defaultMaskableClasses(); };
    if (!p.maskableViews) p.maskableViews = [] { return VideoRecorder::sharedInstance().maskableViews(); };
    if (!p.unMaskedViews) p.unMaskedViews = [] { return VideoRecorder::sharedInstance().unMaskedViews(); };
    if (!p.addAllTextFieldsAsMaskableViews) {
        p.addAllTextFieldsAsMaskableViews = [](const std::shared_ptr<platform::View>& view) {
            VideoRecorder::sharedInstance().addAllTextFieldsAsMaskableViews(view);
        };
    }
    if (!p.addTextFieldAsMaskableViewIfSensitive) {
        p.addTextFieldAsMaskableViewIfSensitive = [](const std::shared_ptr<platform::View>& view) {
            VideoRecorder::sharedInstance().addTextFieldAsMaskableViewIfSensitive(view);
        };
    }
    // The time of the last frame of the controller's current frame recorder; 0 without one.
    if (!p.lastCapturedFrameTimeStamp) {
        // The recorder is looked up on each call rather than captured once, so the answer follows
        // whichever recorder is current at that moment.
        p.lastCapturedFrameTimeStamp = [] {
            auto recorder = VideoRecorder::sharedInstance().currentRecorder();
            return recorder ? recorder->lastCapturedFrameTimeStamp() : std::uint64_t{0};
        };
    }
    if (!p.markAllTextFieldsAsSensitiveInformation) p.markAllTextFieldsAsSensitiveInformation = [] {};
    if (!p.handleViewControllerBlacklistForViewController)
        p.handleViewControllerBlacklistForViewController = [](const std::shared_ptr<platform::ViewController>&) {};
    if (!p.markScreenAsSensitiveInformation) p.markScreenAsSensitiveInformation = [] {};
    return p;
}

// The first call builds the default table. The language runs the initialiser of a function-local
// static once, even when several threads arrive together.
AtomicSharedPointer<const RecorderBridge::Providers>& slot() {
    // Never destroyed: layout hooks may still run while the process exits.
    static auto* s = new AtomicSharedPointer<const RecorderBridge::Providers>(
        std::make_shared<const RecorderBridge::Providers>(withDefaults({})));
    return *s;
}

}  // namespace

void RecorderBridge::setProviders(Providers providers) {
    // Main thread only (as every caller of the slots), so reading and replacing need no lock.
    Providers merged = *slot().load();
    // An empty function means "keep the current one", so a slot cannot be cleared through here.
    // With only maskableViews filled, for instance, the other eight slots carry over from the
    // loaded copy.
    if (providers.defaultMaskableClasses) merged.defaultMaskableClasses = std::move(providers.defaultMaskableClasses);
    if (providers.maskableViews) merged.maskableViews = std::move(providers.maskableViews);
    if (providers.unMaskedViews) merged.unMaskedViews = std::move(providers.unMaskedViews);
    if (providers.addAllTextFieldsAsMaskableViews)
        merged.addAllTextFieldsAsMaskableViews = std::move(providers.addAllTextFieldsAsMaskableViews);
    if (providers.addTextFieldAsMaskableViewIfSensitive)
        merged.addTextFieldAsMaskableViewIfSensitive = std::move(providers.addTextFieldAsMaskableViewIfSensitive);
    if (providers.lastCapturedFrameTimeStamp) merged.lastCapturedFrameTimeStamp = std::move(providers.lastCapturedFrameTimeStamp);
    if (providers.markAllTextFieldsAsSensitiveInformation)
        merged.markAllTextFieldsAsSensitiveInformation = std::move(providers.markAllTextFieldsAsSensitiveInformation);
    if (providers.handleViewControllerBlacklistForViewController)
        merged.handleViewControllerBlacklistForViewController =
            std::move(providers.handleViewControllerBlacklistForViewController);
    if (providers.markScreenAsSensitiveInformation)
        merged.markScreenAsSensitiveInformation = std::move(providers.markScreenAsSensitiveInformation);
    // The merged table becomes visible in one step. A call that loaded the earlier table finishes
    // on it, because its shared_ptr keeps that table alive.
    slot().store(std::make_shared<const Providers>(std::move(merged)));
}

// Starts from an empty table instead of merging, so the operations installed by all areas are
// dropped together.
void RecorderBridge::resetProviders() { slot().store(std::make_shared<const Providers>(withDefaults({}))); }

std::shared_ptr<const RecorderBridge::Providers> RecorderBridge::providers() { return slot().load(); }

// The temporary shared_ptr from providers() lives until the end of the full expression, so the
// table and the function being run survive even if that function installs new providers. Keeping a
// bare reference to a slot for a later call would lose this protection.
std::vector<const platform::Class*> RecorderBridge::defaultMaskableClasses() { return providers()->defaultMaskableClasses(); }

std::vector<std::shared_ptr<platform::View>> RecorderBridge::maskableViews() { return providers()->maskableViews(); }

std::vector<std::shared_ptr<platform::View>> RecorderBridge::unMaskedViews() { return providers()->unMaskedViews(); }

void RecorderBridge::addAllTextFieldsAsMaskableViews(const std::shared_ptr<platform::View>& view) {
    providers()->addAllTextFieldsAsMaskableViews(view);
}

void RecorderBridge::addTextFieldAsMaskableViewIfSensitive(const std::shared_ptr<platform::View>& view) {
    providers()->addTextFieldAsMaskableViewIfSensitive(view);
}

std::uint64_t RecorderBridge::lastCapturedFrameTimeStamp() { return providers()->lastCapturedFrameTimeStamp(); }

void RecorderBridge::markAllTextFieldsAsSensitiveInformation() { providers()->markAllTextFieldsAsSensitiveInformation(); }

void RecorderBridge::handleViewControllerBlacklistForViewController(
    const std::shared_ptr<platform::ViewController>& controller) {
    providers()->handleViewControllerBlacklistForViewController(controller);
}

void RecorderBridge::markScreenAsSensitiveInformation() { providers()->markScreenAsSensitiveInformation(); }

}  // namespace tovik
