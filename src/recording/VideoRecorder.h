#pragma once
// The recording controller: turns the session manager's start and stop requests into video segments.
// Until the screen recorder lands it records nothing: it never starts a segment and reports every
// stop complete at once.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "recording/VideoAsset.h"

namespace tovik::platform {
class Class;
class View;
}  // namespace tovik::platform

namespace tovik {

class VideoRecorder {
public:
    static VideoRecorder& sharedInstance();

    // Starts a recording (a first segment) unless refused.
    void startRecording();
    // Ends the running recording. `completion` runs exactly once: after the segment is closed, or at
    // once when no segment is being stopped.
    void stopRecording(std::function<void()> completion);
    // The segment being recorded, or none.
    VideoAssetPtr currentVideoAsset() const;
    bool recording() const;
    // Asks the current frame recorder to finish its file at once, without waiting (termination).
    void completeCurrentRecordingSessionNow();

    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

private:
    VideoRecorder() = default;
    mutable std::mutex mutex_;
    VideoAssetPtr currentVideoAsset_;
    bool recording_ = false;

public:
    // ---- masking registry (VideoRecorder+Masking.cpp) ---------------------------------------------
    // The views painted over in every frame and the views never painted over (nor anything inside
    // them); a view is in at most one of the two. Both are held weakly: a view that has gone away is
    // dropped, never kept alive by the registry. Changes happen on the main thread (a call from
    // another thread is moved there); the answers are snapshots, so a caller may change the registry
    // while it walks one. The configuration's masking keys are read again on every use.
    using MaskedViewPtr = std::shared_ptr<platform::View>;
    void addToMaskedView(const MaskedViewPtr& view);
    void removeFromMaskedView(const MaskedViewPtr& view);
    void addToMaskedViews(const std::vector<MaskedViewPtr>& views);
    void removeFromMaskedViews(const std::vector<MaskedViewPtr>& views);
    std::vector<MaskedViewPtr> maskableViews();
    std::vector<MaskedViewPtr> unMaskedViews();
    // The automatic pass over the key window, and over a view's descendants (never the view itself).
    void addAllTextFieldsAsMaskableViews();
    void addAllTextFieldsAsMaskableViews(const MaskedViewPtr& root);
    // Classes masked whole: the web view when web views are hidden, the input classes when all input
    // fields are hidden, then the configured classes that exist.
    std::vector<const platform::Class*> defaultMaskableClasses() const;
    // Classes the field rules look at: text field, text view, and the React Native inputs present.
    std::vector<const platform::Class*> textFieldMaskableClasses() const;
    // Lower-case words whose presence in a field's placeholder makes the field sensitive.
    static const std::vector<std::string>& maskedPlaceholders();
    // True when the view belongs to a view controller the configuration exempts from the class rules.
    bool shouldSkipAddClassForView(const MaskedViewPtr& view) const;
    // True for a non-empty string of Unicode decimal digits only.
    static bool isAllDigits(const std::string& text);
    // Empties both sets. For tests.
    void resetMaskingRegistryForTesting();

private:
    using WeakViewSet = std::unordered_map<const platform::View*, std::weak_ptr<platform::View>>;
    void addToMaskedViewOnMain(const MaskedViewPtr& view);
    void removeFromMaskedViewOnMain(const MaskedViewPtr& view);
    // Guards the two sets (changed on the main thread, read from anywhere).
    mutable std::mutex maskingMutex_;
    WeakViewSet maskableViews_;
    WeakViewSet unMaskedViews_;
    // ---- end of masking registry -----------------------------------------------------------------
};

}  // namespace tovik
