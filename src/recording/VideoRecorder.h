#pragma once
// The recording controller: turns the session manager's start and stop requests into video
// segments. Each segment is one VideoAsset file written by one TovikRecorder. An interface
// orientation change closes the running segment and opens the next one, so one recording (from a
// start to a stop) may hold several segments; at the stop they are stitched into one MPEG-4 file and
// handed to the uploader. The controller sends the view start and view end events that bracket a
// recording, and the "rs" recording status codes. It is the delegate of every frame recorder and
// holds the masking registry.
//
// Threads: all controller state is changed on the main thread (the session manager's requests, the
// recorder's delegate call and finish report, the merge completion); the merge itself runs on a
// global queue. The readers may be called from any thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "recording/TovikRecorderDelegate.h"
#include "recording/VideoAsset.h"
#include "recording/VideoMerger.h"

namespace tovik::platform {
class Class;
class View;
}  // namespace tovik::platform

namespace tovik {

class AbstractEvent;
class ConfigurationModel;
class TovikRecorder;

class VideoRecorder : public TovikRecorderDelegate, public std::enable_shared_from_this<VideoRecorder> {
public:
    static VideoRecorder& sharedInstance();

    // What the controller asks of the facade, the configuration, the session manager, the merger
    // and the uploader. Every slot has a default wired to those areas; tests replace slots (an
    // empty slot keeps its default).
    struct Environment {
        std::function<bool()> lowPowerMode;
        std::function<std::shared_ptr<ConfigurationModel>()> currentConfiguration;
        std::function<unsigned(unsigned service)> isPausedForService;  // scope; 0 = all sessions
        std::function<void(const std::map<std::string, std::string>&)> sendSessionInternalProperties;
        std::function<void(const std::shared_ptr<AbstractEvent>&, std::uint64_t time)> addEvent;
        std::function<bool()> hasCurrentSession;
        std::function<std::string()> startBackgroundTask;
        std::function<void(const std::string&)> endBackgroundTask;
        // Called on a global queue; the completion comes back on the main queue.
        std::function<void(std::vector<std::filesystem::path>, std::filesystem::path, VideoMerger::Completion)>
            mergeVideos;
        std::function<void(const std::filesystem::path&)> uploadFileAtPath;
        std::function<void(const std::filesystem::path&)> deleteDirectoryAtPath;
    };
    void setEnvironment(Environment environment);

    // Starts a recording (a first segment) unless refused: low-power mode, a configuration that
    // forbids capture (or none), a recording running, session replay or all data paused for all
    // sessions.
    void startRecording();
    // Ends the running recording and stitches it. `completion` runs exactly once: after the segment's
    // file is finished and the segment closed (while currentVideoAsset still names it), or at once
    // when no segment is being stopped.
    void stopRecording(std::function<void()> completion);
    // The segment being recorded, or none.
    VideoAssetPtr currentVideoAsset() const;
    // The recorder of the current or most recent segment, or none before the first recording.
    std::shared_ptr<TovikRecorder> currentRecorder() const;
    bool recording() const;
    // Has no effect (the uploader calls it when the left-over scan finds nothing).
    void endBackgroundTask();
    // Asks the current frame recorder to finish its file at once, without waiting (termination).
    void completeCurrentRecordingSessionNow();

    // Orientation restart: closes the running segment and starts the next one.
    void videoCaptureSizeDidChange() override;

    // Segments set aside for the next stitching, in order. For tests.
    std::vector<VideoAssetPtr> videoAssetsForTesting() const;
    // Back to a fresh controller (no recording, no segments, default environment). For tests.
    void resetForTesting();
    // The lock of the controller's state. For tests that hold it.
    std::mutex& mutexForTesting() const { return mutex_; }

    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

private:
    VideoRecorder();
    void sendViewStartEvent();
    void sendViewEndEvent();
    void saveCurrentRecorder();
    // The stop's close of a finished segment: end time and name, view end event, state cleared,
    // stitching begun, then the completions (this stop's and any that joined it).
    void closeStoppedSegment(const VideoAssetPtr& asset, std::function<void()> completion);
    void stitchVideos();
    void sendStatus(const std::map<std::string, std::string>& properties);
    Environment environment() const;

    mutable std::mutex mutex_;  // guards the fields below (never held while calling out)
    Environment environment_;
    VideoAssetPtr currentVideoAsset_;
    std::shared_ptr<TovikRecorder> currentRecorder_;
    std::vector<VideoAssetPtr> videoAssets_;  // ordered, each segment once
    bool needsMergeVideos_ = false;
    bool recording_ = false;
    // A stop is finishing its segment.
    bool stopping_ = false;
    // An orientation restart is finishing its segment; a stop arriving now cancels the new start.
    bool restarting_ = false;
    bool stopDuringRestart_ = false;
    // Completions of stops that arrived while a segment was being finished; run once it has closed.
    std::vector<std::function<void()>> completionsAfterClose_;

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
    std::vector<MaskedViewPtr> maskableViews() override;
    std::vector<MaskedViewPtr> unMaskedViews() override;
    // The automatic pass over every window on screen, and over a view's descendants (never the view
    // itself).
    void addAllTextFieldsAsMaskableViews();
    void addAllTextFieldsAsMaskableViews(const MaskedViewPtr& root);
    // The field rules for one view whose text has just changed (each edit and each programmatic
    // change): registers it when it is a text field of a field class that now looks sensitive.
    void addTextFieldAsMaskableViewIfSensitive(const MaskedViewPtr& view);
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
    // The digit rule: 10 or more characters of digits only, or 10 or more digits written in groups
    // with one space or dash between two digits (and at most one after the last).
    static bool isDigitRun(const std::string& text);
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
