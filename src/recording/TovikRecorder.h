#pragma once
// Records one video segment: captures the app's own windows on the display refresh, paints the masks
// over sensitive views into each frame and encodes the frames into one MPEG-4 file with one H.264
// track. The recording controller makes a new recorder for every segment and never restarts one.
//
// The work is split so that the main thread only decides and draws:
//   - the display-link tick (main thread) decides whether a frame is taken (every second tick);
//   - the serial render queue makes the frame's pixel buffer and bitmap context and waits while the
//     main thread draws the windows and the masks into it;
//   - the serial append queue hands the finished frame to the encoder.
// Two permits (semaphores taken with a zero timeout, never waited for) bound the work in flight to
// one frame in the render stage and one in the append stage: a frame that finds its stage busy is
// dropped, never queued. The writer, its input and adaptor are shared-owned by every step that uses
// them, so a step still queued when the recorder is cleaned up never reads freed objects.
#include <atomic>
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

#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "recording/TovikRecorderDelegate.h"

namespace tovik::platform {
class AssetWriter;
class Class;
class AssetWriterInput;
class AssetWriterInputPixelBufferAdaptor;
class DispatchQueue;
class DisplayLink;
class GraphicsContext;
class PixelBuffer;
class View;
class Window;
enum class InterpolationQuality : int;
}  // namespace tovik::platform

namespace tovik {

class TovikRecorder : public std::enable_shared_from_this<TovikRecorder> {
public:
    // Sets the defaults, creates both queues and both permits, reads the replay configuration's
    // masked classes and covered-pass limit.
    static std::shared_ptr<TovikRecorder> create();
    ~TovikRecorder();
    TovikRecorder(const TovikRecorder&) = delete;
    TovikRecorder& operator=(const TovikRecorder&) = delete;

    // Stores the display-link rate, the scale, the bit-rate bound (0: none) and factor, and maps the
    // interpolation quality name ("high", "medium", "low", compared exactly; anything else: none).
    void setConfig(std::int64_t fps, double scale, double bitRateMax, double bitRateFactor,
                   const std::optional<std::string>& interpolationQuality);
    // Where the segment is written; none: the fallback file <home>/tmp/screenCapture.mp4.
    void setVideoURL(std::optional<std::filesystem::path> videoURL);
    void setDelegate(std::weak_ptr<TovikRecorderDelegate> delegate);

    // Sets up the writer and starts the display link (main run loop, common modes); answers whether
    // the writer is writing. A second call while recording answers yes and does nothing.
    bool startRecording();
    // Stops the ticks and finishes the file, then calls `completion` (main queue). A recorder whose
    // writer never started completes at once; a stop or finish already under way does nothing.
    void stopRecordingWithCompletion(std::function<void()> completion);
    // Finishes the file after every frame already submitted, without touching the display link.
    // Whether a live session exists is decided now, on the calling (main) thread: without one, or
    // with a crashed one, the file is left unfinished and `completion` is posted to the main queue.
    void completeRecordingSession(std::function<void()> completion);

    // Bounds size of the key window in points; 0 x 0 without one.
    platform::Size viewSize() const;

    bool isRecording() const { return isRecording_.load(); }
    std::int64_t fps() const;
    std::optional<std::filesystem::path> videoURL() const;
    // Milliseconds since 1970 when a window of the latest frame written was drawn; 0 before the first
    // frame is written.
    std::uint64_t lastCapturedFrameTimeStamp() const { return lastCapturedFrameTimeStamp_.load(); }
    platform::InterpolationQuality quality() const;

    // The colour of the masks: red 41/255, green 46/255, blue 61/255, opaque.
    static platform::Color maskColor();

    // ---- mask pass (main thread, inside the draw step of a frame) ----
    // Paints the masks of the delegate's maskable views into the frame's context; run after every
    // drawn window.
    void maskSensitiveInformationInContext(platform::GraphicsContext& context);
    // Yes when the view's mask is skipped because it has been completely covered for too long.
    // `rects` is what the view draws (maskRects), `context` the frame's context (its transform to
    // the pixels and its size in pixels).
    // `pass` holds what a pass looks up once: the windows of the frame, the always-shown classes.
    struct PassContext {
        std::vector<std::shared_ptr<platform::Window>> windows;
        std::vector<const platform::Class*> alwaysShown;
    };
    bool hasViewIntersecting(const std::shared_ptr<platform::View>& view, const std::vector<platform::Rect>& rects,
                             const platform::GraphicsContext& context, const PassContext& pass);
    // Yes when not one pixel of `rects` that the frame can show (inside the frame and the view's
    // clipping ancestors) remains in sight under what the frame draws after the view: later siblings
    // of the view and of its ancestors, and `windows` after its own (the frame's windows in drawing
    // order).
    bool isCoveredInFrame(const std::shared_ptr<platform::View>& view, const std::vector<platform::Rect>& rects,
                          const platform::GraphicsContext& context,
                          const std::vector<std::shared_ptr<platform::Window>>& windows) const;
    // The rectangles in the frame that the view's mask covers: its own, and those of the parts of its
    // subtree drawn outside it.
    static std::vector<platform::Rect> maskRects(const std::shared_ptr<platform::View>& view);
    // Where the frame's origin lies on the screen: the key window's origin (the frame shows the key
    // window's area), the screen's origin without one.
    static platform::Point frameOrigin();
    // The view's rectangle in the frame: its frame converted into its own window, then placed as that
    // window lies on the screen. Empty when it is in no window.
    static platform::Rect rectInFrame(const std::shared_ptr<platform::View>& view);
    // The windows a frame draws, in drawing order: the application's windows but the keyboard's.
    static std::vector<std::shared_ptr<platform::Window>> windowsToDraw();

    // The draw step of one frame (main thread): every window but the keyboard's drawn at its own
    // frame on the screen into `context` (a top-left space in points), each followed by the mask
    // pass. False when a window could not be drawn or masked: the frame is then incomplete and
    // must not be written. Public for the frame benchmark.
    bool drawWindows(const std::shared_ptr<platform::GraphicsContext>& context, platform::Size size);
    // The same, leaving out the windows in `leftOut` (their area stays blank). On a failure,
    // `failed` names the window that threw.
    struct DrawResult {
        bool drawn = false;
        std::shared_ptr<platform::Window> failed;
        std::size_t windowsDrawn = 0;
        std::uint64_t drawnAt = 0;  // milliseconds since 1970 when the last window was drawn
    };
    DrawResult drawWindows(const std::shared_ptr<platform::GraphicsContext>& context, platform::Size size,
                           const std::vector<const platform::Window*>& leftOut);

    // ---- figures and test hooks ----
    // The bit rate and encoder size the writer set-up computes for a window of `size` points.
    struct EncoderSettings {
        std::int64_t averageBitRate = 0;
        int width = 0;
        int height = 0;
    };
    EncoderSettings encoderSettingsForViewSize(platform::Size size) const;
    // The writer of one segment as the recorder sets it up: an MPEG-4 file at `url` with one real-time
    // H.264 input of `encoder`'s size and bit rate, told half the display-link rate `fps` (every second
    // tick is rendered), movie and input on the recorder's time scale, and the session started at 0.
    // All empty when the writer or its input cannot be made; the writer's status says whether it is
    // writing. Public for the benchmarks that drive the writer.
    struct SegmentWriter {
        std::shared_ptr<platform::AssetWriter> writer;
        std::shared_ptr<platform::AssetWriterInput> input;
        std::shared_ptr<platform::AssetWriterInputPixelBufferAdaptor> adaptor;
    };
    static SegmentWriter makeSegmentWriter(const std::filesystem::path& url, const EncoderSettings& encoder,
                                           std::int64_t fps);
    // Frames taken by a tick but lost on the way: a busy stage, an input not ready, no pixel buffer,
    // a refused append. Ticks passed over by the every-second-tick rule are not counted.
    std::uint64_t droppedFrameCount() const { return droppedFrames_.load(); }
    // The same over every recorder of the process.
    static std::uint64_t totalDroppedFrameCount();
    // Windows left out of a frame's drawing because they threw (one for each window and frame).
    std::uint64_t windowsLeftOutCount() const { return windowsLeftOutCount_.load(); }
    // Frames handed to the encoder and accepted.
    std::uint64_t appendedFrameCount() const { return appendedFrames_.load(); }
    // The permits themselves, so tests can hold a stage busy.
    platform::DispatchSemaphore& frameRenderingSemaphoreForTesting() { return *frameRenderingSemaphore_; }
    platform::DispatchSemaphore& pixelAppendSemaphoreForTesting() { return *pixelAppendSemaphore_; }
    std::shared_ptr<platform::DisplayLink> displayLinkForTesting() const;
    // Where the finish asks whether a live session exists and sends its status codes; by default
    // the session manager and the facade. Empty slots keep the defaults.
    struct Hooks {
        std::function<bool()> sessionAlive;
        std::function<void(const std::map<std::string, std::string>&)> sendSessionInternalProperties;
    };
    static void setHooksForTesting(Hooks hooks);

    // The lock of the writer state. For tests that hold it.
    std::mutex& writerMutexForTesting() const { return writerMutex_; }

private:
    class CoverWalk;
    static bool isExempt(const std::shared_ptr<platform::View>& view,
                         const std::vector<std::shared_ptr<platform::View>>& exempt);
    TovikRecorder();
    void setUpWriter();
    void writeVideoFrame();
    void renderFrame(platform::Size size, double tickTimestamp);
    void finishWriting(bool sessionAlive);
    void runWaitingCompletions();
    void cleanUp();
    void releaseHeldFile();
    void dropFrame();
    // Reports a window left out of a frame because it threw (once per window in a segment).
    void reportWindowLeftOut(const std::shared_ptr<platform::Window>& window);
    void countDroppedFrame();

    // The two serial queues and the two permits.
    std::shared_ptr<platform::DispatchQueue> renderQueue_;  // "TovikRecorder.render_queue", high priority
    std::shared_ptr<platform::DispatchQueue> appendPixelBufferQueue_;  // "TovikRecorder.append_queue"
    std::unique_ptr<platform::DispatchSemaphore> frameRenderingSemaphore_;
    std::unique_ptr<platform::DispatchSemaphore> pixelAppendSemaphore_;

    // Configuration (set on the main thread before the start, read by the steps afterwards).
    double scale_ = 1;
    double bitRateMax_ = 0;
    double bitRateFactor_ = 0;
    std::int64_t fps_ = 0;
    int quality_ = 1;
    std::optional<std::filesystem::path> videoURL_;
    std::weak_ptr<TovikRecorderDelegate> delegate_;

    // Tick state (main thread).
    bool skipFrames_ = false;
    std::uint64_t skippedFrames_ = 0;
    std::int64_t cachedOrientation_ = 0;

    // Read by the mask pass; read from the configuration when the recorder is created.
    // Occlusion counters: consecutive passes in which a view was found completely covered, keyed by
    // the view's identity (never dereferenced).
    std::unordered_map<const platform::View*, std::int32_t> viewsToSkipMask_;
    std::vector<std::string> configMaskedClasses_;
    std::uint64_t framesToStillAddMask_ = 6;
    // The windows of the frame being drawn (set by the draw step for its mask passes).
    bool drawingFrame_ = false;
    std::vector<std::shared_ptr<platform::Window>> windowsInFrame_;

    // Writer state: the steps take their own references under the lock.
    mutable std::mutex writerMutex_;
    std::shared_ptr<platform::AssetWriter> videoWriter_;
    std::shared_ptr<platform::AssetWriterInput> videoWriterInput_;
    std::shared_ptr<platform::AssetWriterInputPixelBufferAdaptor> avAdaptor_;
    std::shared_ptr<platform::DisplayLink> displayLink_;
    double firstTimeStamp_ = 0;
    std::optional<std::filesystem::path> heldFile_;  // marked as held while it is written
    // Completions of the stop and finish requests, run once on the main queue when the finish ends.
    std::vector<std::function<void()>> waitingCompletions_;
    bool finished_ = false;

    std::atomic<bool> isRecording_{false};
    std::atomic<bool> finishing_{false};  // a stop or finish was submitted
    std::atomic<std::uint64_t> lastCapturedFrameTimeStamp_{0};
    std::atomic<std::uint64_t> droppedFrames_{0};
    std::atomic<std::uint64_t> appendedFrames_{0};
    std::atomic<std::uint64_t> windowsLeftOutCount_{0};
    std::vector<std::weak_ptr<platform::Window>> reportedWindows_;  // render queue only
};

}  // namespace tovik
