#include "recording/TovikRecorder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "core/DateUtilities.h"
#include "core/FacadeLink.h"
#include "core/InternalPropertyCodes.h"
#include "core/SDKConfigManager.h"
#include "core/Session.h"
#include "core/SessionManager.h"
#include "core/VideoFiles.h"
#include "core/config/ConfigurationModel.h"
#include "core/config/ReplayConfigurationModel.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/AppContainer.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/logging/Log.h"
#include "platform/media/AssetWriter.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/AssetWriterInputPixelBufferAdaptor.h"
#include "platform/media/DisplayLink.h"
#include "platform/media/MediaType.h"
#include "platform/media/PixelBuffer.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "recording/VideoAsset.h"

namespace tovik {

namespace {

constexpr std::uint64_t kDefaultFramesToStillAddMask = 6;
constexpr std::int32_t kMediaTimeScale = 600;
constexpr std::int32_t kFrameTimeScale = 1000;
// Drawings of one frame, each without one more window that threw, before the frame is given up.
constexpr int kMaxDrawAttempts = 16;

// One count for the whole process, shared by all recorders; the function-local static is
// initialized on first use, whichever thread comes first.
std::atomic<std::uint64_t>& totalDropped() {
    static std::atomic<std::uint64_t> count{0};
    return count;
}

// Allocated once and never deleted, so a queue block still running while the process exits does
// not meet a destroyed object.
TovikRecorder::Hooks& hooks() {
    static auto* h = new TovikRecorder::Hooks();
    return *h;
}

// A hook, when set, replaces the whole test. Otherwise a session must exist and must not be marked
// as crashed.
bool liveSessionNow() {
    if (hooks().sessionAlive) return hooks().sessionAlive();
    auto session = SessionManager::sharedManager().currentSession();
    return session && !session->crashed();
}

void sendStatus(const std::map<std::string, std::string>& properties) {
    try {
        if (hooks().sendSessionInternalProperties) {
            hooks().sendSessionInternalProperties(properties);
        } else if (const auto facade = FacadeLink::calls(); facade->sendSessionInternalProperties) {
            facade->sendSessionInternalProperties(properties);
        }
    } catch (...) {
    }
}

// The match is exact and case-sensitive: "high" gives High, while "High", an unknown name or no
// name gives None.
int qualityForName(const std::optional<std::string>& name) {
    if (!name) return static_cast<int>(platform::InterpolationQuality::None);
    if (*name == "high") return static_cast<int>(platform::InterpolationQuality::High);
    if (*name == "medium") return static_cast<int>(platform::InterpolationQuality::Medium);
    if (*name == "low") return static_cast<int>(platform::InterpolationQuality::Low);
    return static_cast<int>(platform::InterpolationQuality::None);
}

}  // namespace

std::uint64_t TovikRecorder::totalDroppedFrameCount() { return totalDropped().load(); }

void TovikRecorder::countDroppedFrame() {
    droppedFrames_.fetch_add(1);
    totalDropped().fetch_add(1);
}

// Swaps the hooks without a lock, although they are read from other threads too, so call it before
// a recorder runs. An empty member brings back the default behaviour.
void TovikRecorder::setHooksForTesting(Hooks replacement) { hooks() = std::move(replacement); }

// The recorder must be owned by a shared_ptr, since its queue blocks and the link callback use
// shared_from_this and weak_from_this.
std::shared_ptr<TovikRecorder> TovikRecorder::create() { return std::shared_ptr<TovikRecorder>(new TovikRecorder()); }

TovikRecorder::TovikRecorder()
    : renderQueue_(platform::DispatchQueue::serial("TovikRecorder.render_queue",
                                                   platform::QualityOfService::UserInteractive)),
      appendPixelBufferQueue_(platform::DispatchQueue::serial("TovikRecorder.append_queue")),
      frameRenderingSemaphore_(std::make_unique<platform::DispatchSemaphore>(1)),
      pixelAppendSemaphore_(std::make_unique<platform::DispatchSemaphore>(1)) {
    try {
        // Capped at 1, so a 2x or 3x screen is recorded at one pixel per point until setConfig
        // sets another scale.
        if (auto screen = platform::Screen::mainScreen()) scale_ = std::min(screen->scale(), 1.0);
        auto configuration = SDKConfigManager::sharedInstance().currentConfiguration();
        auto replay = configuration ? configuration->replayConfig : nullptr;
        if (replay) {
            if (replay->maskedClasses) configMaskedClasses_ = *replay->maskedClasses;
            if (replay->framesBeforeSkipMask > 0)
                framesToStillAddMask_ = static_cast<std::uint64_t>(replay->framesBeforeSkipMask);
        }
    } catch (...) {
    }
    // Reached with 0 when there is no configuration, when its value is zero or negative, or when
    // reading it threw.
    if (framesToStillAddMask_ == 0) framesToStillAddMask_ = kDefaultFramesToStillAddMask;
}

TovikRecorder::~TovikRecorder() {
    // The link only holds this recorder weakly; a recorder dropped while ticking stops its link.
    if (displayLink_) displayLink_->invalidate();
    if (heldFile_) VideoFiles::releaseFile(*heldFile_);
}

// Only stores the values. The encoder size is fixed in setUpWriter, while each frame reads scale_
// again for its buffer, so a change during a recording would make the two sizes differ. The cap of
// 1 from the constructor is not applied here.
void TovikRecorder::setConfig(std::int64_t fps, double scale, double bitRateMax, double bitRateFactor,
                              const std::optional<std::string>& interpolationQuality) {
    fps_ = fps;
    scale_ = scale;
    bitRateMax_ = bitRateMax;
    bitRateFactor_ = bitRateFactor;
    quality_ = qualityForName(interpolationQuality);
}

void TovikRecorder::setVideoURL(std::optional<std::filesystem::path> videoURL) { videoURL_ = std::move(videoURL); }

void TovikRecorder::setDelegate(std::weak_ptr<TovikRecorderDelegate> delegate) { delegate_ = std::move(delegate); }

std::int64_t TovikRecorder::fps() const { return fps_; }

std::optional<std::filesystem::path> TovikRecorder::videoURL() const { return videoURL_; }

platform::InterpolationQuality TovikRecorder::quality() const {
    return static_cast<platform::InterpolationQuality>(quality_);
}

platform::Color TovikRecorder::maskColor() { return platform::Color(41.0 / 255.0, 46.0 / 255.0, 61.0 / 255.0, 1.0); }

// The size is in points, not pixels, and 0 x 0 without a key window.
platform::Size TovikRecorder::viewSize() const {
    auto window = platform::Application::shared().keyWindow();
    if (!window) return {0, 0};
    return window->bounds().size;
}

std::shared_ptr<platform::DisplayLink> TovikRecorder::displayLinkForTesting() const {
    std::lock_guard lock(writerMutex_);
    return displayLink_;
}

TovikRecorder::EncoderSettings TovikRecorder::encoderSettingsForViewSize(platform::Size size) const {
    EncoderSettings settings;
    // The point area times the scale (once) is truncated before the factor is applied.
    const double pixels = std::floor(static_cast<double>(static_cast<std::int64_t>(size.width * size.height * scale_)));
    // For 390 x 844 points at scale 0.5 the base is 164580; a factor of 2 gives 329160 bits per
    // second, and a maximum of 300000 lowers that to 300000. A maximum of 0 means no limit. The
    // frame itself is 195 x 422.
    double rate = pixels * bitRateFactor_;
    if (bitRateMax_ != 0) rate = std::min(bitRateMax_, rate);
    settings.averageBitRate = static_cast<std::int64_t>(rate);
    settings.width = static_cast<int>(scale_ * size.width);
    settings.height = static_cast<int>(scale_ * size.height);
    return settings;
}

// ---- start ----------------------------------------------------------------------------------------------

TovikRecorder::SegmentWriter TovikRecorder::makeSegmentWriter(const std::filesystem::path& url,
                                                             const EncoderSettings& encoder, std::int64_t fps) {
    auto writer = platform::AssetWriter::create(url, platform::kFileTypeMPEG4);
    if (!writer) return {};

    platform::VideoSettings settings;
    settings.codec = platform::kVideoCodecH264;
    settings.width = encoder.width;
    settings.height = encoder.height;
    settings.averageBitRate = encoder.averageBitRate;
    // Every second tick is rendered, so the encoder is told half the display-link rate.
    if (fps > 0) settings.expectedFrameRate = std::max(1.0, static_cast<double>(fps) / 2.0);

    auto input = platform::AssetWriterInput::create(platform::MediaType::Video, settings);
    if (!input) return {};
    input->setExpectsMediaDataInRealTime(true);
    input->setMediaTimeScale(kMediaTimeScale);
    // A window's bounds follow the interface orientation, so the captured pixels are already
    // upright in every orientation: the track carries no rotation, and the stitching fits a
    // landscape segment upright into its portrait frame.
    input->setTransform(platform::AffineTransform::identity());
    auto adaptor = platform::AssetWriterInputPixelBufferAdaptor::create(input);
    if (!writer->canAddInput(input)) return {};
    writer->addInput(input);
    writer->setMovieTimeScale(kMediaTimeScale);
    if (writer->startWriting()) writer->startSessionAtSourceTime(platform::MediaTime::make(0, kFrameTimeScale));
    return {writer, input, adaptor};
}

void TovikRecorder::setUpWriter() {
    try {
        const platform::Size size = viewSize();
        std::filesystem::path url;
        if (videoURL_) {
            url = *videoURL_;
        } else {
            url = platform::AppContainer::root() / "tmp" / "screenCapture.mp4";
            std::error_code ec;
            std::filesystem::create_directories(url.parent_path(), ec);
            ec.clear();
            if (std::filesystem::exists(url, ec) && !std::filesystem::remove(url, ec))
                platform::Log::logger()->warn("Could not delete old recording:{}", ec.message());
        }
        const SegmentWriter segment = makeSegmentWriter(url, encoderSettingsForViewSize(size), fps_);
        if (!segment.writer) return;
        {
            std::lock_guard lock(writerMutex_);
            videoWriter_ = segment.writer;
            videoWriterInput_ = segment.input;
            avAdaptor_ = segment.adaptor;
        }
        if (segment.writer->status() != platform::AssetWriterStatus::Writing) return;
        // The left-over upload scan leaves the file alone while it is being written.
        VideoFiles::holdFile(url);
        {
            std::lock_guard lock(writerMutex_);
            heldFile_ = url;
        }
    } catch (...) {
    }
}

bool TovikRecorder::startRecording() {
    // A second start while recording changes nothing and keeps the current writer and link.
    if (isRecording_.load()) return true;
    setUpWriter();
    {
        std::lock_guard lock(writerMutex_);
        isRecording_.store(videoWriter_ && videoWriter_->status() == platform::AssetWriterStatus::Writing);
    }
    std::weak_ptr<TovikRecorder> weak = weak_from_this();
    // The callback holds the recorder weakly; a strong capture would form a cycle, as the recorder
    // owns the link. The link is installed even when the writer did not start.
    auto link = platform::DisplayLink::create([weak](platform::DisplayLink&) {
        if (auto self = weak.lock()) self->writeVideoFrame();
    });
    link->setPreferredFramesPerSecond(static_cast<int>(fps_));
    {
        std::lock_guard lock(writerMutex_);
        // A link from an earlier start must be invalidated, or both would tick the same recorder.
        if (displayLink_) displayLink_->invalidate();
        displayLink_ = link;
    }
    // Common modes: the ticks go on while the user scrolls.
    link->addToRunLoop(platform::RunLoop::main(), platform::RunLoopMode::Common);
    return isRecording_.load();
}

// ---- one frame ------------------------------------------------------------------------------------------

void TovikRecorder::writeVideoFrame() {
    // A frame still in the render stage: this tick is dropped, never queued.
    if (!frameRenderingSemaphore_->tryWait()) {
        // Not dropFrame: this tick never got the slot, and signalling here would let a second
        // frame in beside the one being rendered.
        countDroppedFrame();
        return;
    }
    // The first tick passes at once. After that the counter runs 1 (skip), 2 (render, back to 0),
    // so ticks 1, 3, 5 are rendered. Ticks dropped above do not advance it.
    if (!skipFrames_) {
        skipFrames_ = true;
    } else {
        skippedFrames_ += 1;
        if (skippedFrames_ == 2) {
            skippedFrames_ = 0;
        } else {
            // A skipped tick has taken the slot already and must give it back, or every later tick
            // would be dropped.
            frameRenderingSemaphore_->signal();
            return;
        }
    }
    const platform::Size size = viewSize();

    const std::int64_t orientation = platform::Application::shared().statusBarOrientation();
    if (orientation != cachedOrientation_) {
        const std::int64_t previous = cachedOrientation_;
        cachedOrientation_ = orientation;
        // A cached value of 0 means no orientation has been seen yet, so the first tick only
        // records it.
        if (previous != 0) {
            // The controller stops this recorder at once; the render step below is then queued behind
            // the finish and drops its frame.
            if (auto delegate = delegate_.lock()) delegate->videoCaptureSizeDidChange();
        }
    }

    double tickTimestamp = 0;
    {
        std::lock_guard lock(writerMutex_);
        if (displayLink_) tickTimestamp = displayLink_->timestamp();
    }
    auto self = shared_from_this();
    // The block owns the recorder until the frame is done. From here on, renderFrame is
    // responsible for giving the render slot back.
    renderQueue_->async([self, size, tickTimestamp] { self->renderFrame(size, tickTimestamp); });
}

// For the early exits of renderFrame, which runs holding the render slot: counts the loss and
// frees the slot together.
void TovikRecorder::dropFrame() {
    countDroppedFrame();
    frameRenderingSemaphore_->signal();
}

void TovikRecorder::renderFrame(platform::Size size, double tickTimestamp) {
    std::shared_ptr<platform::AssetWriterInput> input;
    std::shared_ptr<platform::AssetWriterInputPixelBufferAdaptor> adaptor;
    double first = 0;
    {
        std::lock_guard lock(writerMutex_);
        input = videoWriterInput_;
        adaptor = avAdaptor_;
        if (input && adaptor && input->isReadyForMoreMediaData()) {
            if (firstTimeStamp_ == 0) firstTimeStamp_ = tickTimestamp;
            first = firstTimeStamp_;
        } else {
            input.reset();
        }
    }
    if (!input) return dropFrame();

    const platform::MediaTime presentationTime =
        platform::MediaTime::makeWithSeconds(tickTimestamp - first, kFrameTimeScale);
    const auto width = static_cast<std::size_t>(size.width * scale_);
    const auto height = static_cast<std::size_t>(size.height * scale_);
    std::shared_ptr<platform::PixelBuffer> buffer;
    std::shared_ptr<platform::GraphicsContext> context;
    // A fresh locked buffer under a bitmap context in points with a top-left origin.
    auto makeCanvas = [&]() -> bool {
        buffer = platform::PixelBuffer::create(width, height);
        if (!buffer) return false;
        buffer->lockBaseAddress();
        context = platform::GraphicsContext::createBitmap(buffer->baseAddress(), buffer->width(), buffer->height(),
                                                          buffer->bytesPerRow());
        if (!context) {
            buffer->unlockBaseAddress();
            return false;
        }
        context->scaleCTM(scale_, scale_);
        context->concatCTM(platform::AffineTransform{1, 0, 0, -1, 0, size.height});
        context->setInterpolationQuality(quality());
        return true;
    };
    if (!makeCanvas()) return dropFrame();

    // The main thread never waits for this queue, so waiting for it here cannot deadlock. A window
    // that throws while it is drawn or masked may have left its content in the buffer without its
    // masks: the frame is drawn again into a fresh buffer without that window, whose area stays blank.
    auto self = shared_from_this();
    std::vector<const platform::Window*> leftOut;
    std::vector<std::shared_ptr<platform::Window>> leftOutHeld;  // so no other window takes an address
    DrawResult result;
    for (int attempt = 0;; ++attempt) {
        platform::DispatchQueue::main()->sync([&] { result = self->drawWindows(context, size, leftOut); });
        if (result.drawn) break;
        context.reset();
        buffer->unlockBaseAddress();
        if (!result.failed || attempt >= kMaxDrawAttempts) return dropFrame();
        reportWindowLeftOut(result.failed);
        leftOut.push_back(result.failed.get());
        leftOutHeld.push_back(result.failed);
        if (!makeCanvas()) return dropFrame();
    }

    if (!pixelAppendSemaphore_->tryWait()) {
        context.reset();
        buffer->unlockBaseAddress();
        return dropFrame();
    }
    const std::uint64_t drawnAt = result.windowsDrawn > 0 ? result.drawnAt : 0;
    appendPixelBufferQueue_->async([self, adaptor, buffer, context, presentationTime, drawnAt]() mutable {
        bool appended = false;
        try {
            appended = adaptor->appendPixelBuffer(buffer, presentationTime);
        } catch (...) {
        }
        if (appended) {
            self->appendedFrames_.fetch_add(1);
            // The time of the last frame moves only with a frame that was written.
            if (drawnAt != 0) self->lastCapturedFrameTimeStamp_.store(drawnAt);
        } else {
            self->countDroppedFrame();
            platform::Log::logger()->warn("Warning: Unable to write buffer to video");
        }
        context.reset();
        buffer->unlockBaseAddress();
        self->pixelAppendSemaphore_->signal();
    });
    frameRenderingSemaphore_->signal();
}

void TovikRecorder::reportWindowLeftOut(const std::shared_ptr<platform::Window>& window) {
    windowsLeftOutCount_.fetch_add(1);
    // Once for each window in a segment: a window that always throws would otherwise send a report
    // with every frame.
    reportedWindows_.erase(std::remove_if(reportedWindows_.begin(), reportedWindows_.end(),
                                          [](const std::weak_ptr<platform::Window>& w) { return w.expired(); }),
                           reportedWindows_.end());
    for (const auto& reported : reportedWindows_)
        if (reported.lock() == window) return;
    reportedWindows_.push_back(window);
    sendStatus({{"rs", RecordingStatusCode::FrameWithoutWindow},
                {"re", "a window could not be drawn: " + window->className()}});
}

bool TovikRecorder::drawWindows(const std::shared_ptr<platform::GraphicsContext>& context, platform::Size size) {
    return drawWindows(context, size, {}).drawn;
}

TovikRecorder::DrawResult TovikRecorder::drawWindows(const std::shared_ptr<platform::GraphicsContext>& context,
                                                     [[maybe_unused]] platform::Size size,
                                                     const std::vector<const platform::Window*>& leftOut) {
    DrawResult result;
    std::vector<std::shared_ptr<platform::Window>> windows;
    for (auto& window : windowsToDraw())
        if (std::find(leftOut.begin(), leftOut.end(), window.get()) == leftOut.end()) windows.push_back(window);
    // The mask passes of this frame judge covers by the windows it draws, and only by those.
    windowsInFrame_ = windows;
    drawingFrame_ = true;
    struct EndOfFrame {
        TovikRecorder& recorder;
        ~EndOfFrame() {
            recorder.drawingFrame_ = false;
            recorder.windowsInFrame_.clear();
        }
    } endOfFrame{*this};

    const platform::Point origin = frameOrigin();
    for (const auto& window : windows) {
        // Each window where it lies on the screen, so a floating panel is drawn where its masks land.
        const platform::Rect frame = window->frame();
        const platform::Rect rect(frame.origin.x - origin.x, frame.origin.y - origin.y, frame.size.width,
                                  frame.size.height);
        bool pushed = false;
        try {
            // Content that saves the context's state without restoring it, or restores more than it
            // saved, draws what follows (and would have the masks painted) under a clip, transform or
            // alpha not its own. A state of our own saved first shows either: the depth comes back
            // different.
            context->saveGState();
            const std::size_t depth = context->stateDepth();
            const platform::AffineTransform ctm = context->getCTM();
            platform::GraphicsContext::pushCurrent(context);
            pushed = true;
            window->drawViewHierarchyInRect(rect, false);
            platform::GraphicsContext::popCurrent();
            pushed = false;
            if (context->stateDepth() != depth || !(context->getCTM() == ctm))
                throw std::runtime_error("a window left the frame's context unbalanced");
            // A view placed or shaped by a value that is not a number stops the context for good:
            // the masks painted after it would draw nothing.
            if (context->failed()) throw std::runtime_error("a window stopped the frame's context");
            context->restoreGState();
            maskSensitiveInformationInContext(*context);
            if (context->failed()) throw std::runtime_error("the masks stopped the frame's context");
            ++result.windowsDrawn;
            result.drawnAt = DateUtilities::truncatedMilliseconds(DateUtilities::getCurrentTimeStamp());
        } catch (...) {
            // What this window drew before it failed stays in the context without its masks: this
            // drawing of the frame is given up.
            if (pushed) platform::GraphicsContext::popCurrent();
            result.failed = window;
            return result;
        }
    }
    result.drawn = true;
    return result;
}

// ---- stop and finish ------------------------------------------------------------------------------------

void TovikRecorder::stopRecordingWithCompletion(std::function<void()> completion) {
    std::shared_ptr<platform::DisplayLink> link;
    {
        std::lock_guard lock(writerMutex_);
        link = displayLink_;
    }
    if (!isRecording_.load()) {
        if (finishing_.load()) {
            // A stop or finish is under way or done: the completion joins it.
            completeRecordingSession(std::move(completion));
            return;
        }
        // The writer never started: nothing to finish.
        if (link) link->removeFromRunLoop(platform::RunLoop::main(), platform::RunLoopMode::Common);
        // Runs directly inside the call, unlike the other paths, which post completions to the
        // main queue.
        if (completion) completion();
        return;
    }
    // Cleared before the finish is queued, so a repeated stop takes the branch above and joins it
    // instead of starting another.
    isRecording_.store(false);
    if (link) link->removeFromRunLoop(platform::RunLoop::main(), platform::RunLoopMode::Common);
    completeRecordingSession(std::move(completion));
}

void TovikRecorder::completeRecordingSession(std::function<void()> completion) {
    // Decided here, on the caller's (main) thread: the termination path ends the session right after
    // this call, and its last segment must still be finished.
    const bool sessionAlive = liveSessionNow();
    {
        std::lock_guard lock(writerMutex_);
        if (completion) waitingCompletions_.push_back(std::move(completion));
        if (finished_) {
            // Already done: run what waits at once on the main queue.
            auto waiting = std::move(waitingCompletions_);
            waitingCompletions_.clear();
            platform::DispatchQueue::main()->async([waiting] {
                for (const auto& c : waiting) c();
            });
            return;
        }
        // Tested and set under the lock, after the completion was stored: the first caller queues
        // the finish, and later callers just leave their completion in the list.
        if (finishing_.exchange(true)) return;  // joins the finish under way
    }
    auto self = shared_from_this();
    // After every frame already submitted to either queue.
    renderQueue_->async([self, sessionAlive] {
        // Waiting on the append queue from the render queue lets appends already submitted finish
        // before the input is closed. The append blocks never wait for the render queue, so this
        // cannot deadlock.
        self->appendPixelBufferQueue_->sync([self, sessionAlive] {
            std::shared_ptr<platform::AssetWriterInput> input;
            {
                std::lock_guard lock(self->writerMutex_);
                input = self->videoWriterInput_;
            }
            if (input) input->markAsFinished();
            self->finishWriting(sessionAlive);
        });
    });
}

void TovikRecorder::finishWriting(bool sessionAlive) {
    std::shared_ptr<platform::AssetWriter> writer;
    {
        std::lock_guard lock(writerMutex_);
        writer = videoWriter_;
    }
    auto self = shared_from_this();
    if (sessionAlive && writer) {
        sendStatus({{InternalPropertyKey::RecordingStatus, RecordingStatusCode::FinishingFile}});
        writer->finishWriting([self] {
            sendStatus({{InternalPropertyKey::RecordingStatus, RecordingStatusCode::FileFinished}});
            self->cleanUp();
            self->runWaitingCompletions();
        });
        return;
    }
    // No live session (or no writer): the file is left as it is; the completion still runs, on the
    // main queue like every other completion of this recorder.
    releaseHeldFile();
    runWaitingCompletions();
}

void TovikRecorder::runWaitingCompletions() {
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard lock(writerMutex_);
        // Set under the same lock that takes the list: a completion is either taken here or
        // arrives later, sees finished_ and is posted by completeRecordingSession. None is lost or
        // run twice.
        finished_ = true;
        waiting = std::move(waitingCompletions_);
        waitingCompletions_.clear();
    }
    platform::DispatchQueue::main()->async([waiting] {
        for (const auto& c : waiting) c();
    });
}

void TovikRecorder::releaseHeldFile() {
    std::optional<std::filesystem::path> held;
    {
        std::lock_guard lock(writerMutex_);
        held.swap(heldFile_);
    }
    if (held) VideoFiles::releaseFile(*held);
}

void TovikRecorder::cleanUp() {
    releaseHeldFile();
    std::lock_guard lock(writerMutex_);
    avAdaptor_.reset();
    videoWriterInput_.reset();
    videoWriter_.reset();
    firstTimeStamp_ = 0;
    isRecording_.store(false);
}

}  // namespace tovik
