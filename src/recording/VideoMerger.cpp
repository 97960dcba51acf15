#include "recording/VideoMerger.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <numbers>

#include "core/FacadeLink.h"
#include "core/InternalPropertyCodes.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/ExportSession.h"
#include "platform/media/MediaTimeRange.h"
#include "platform/media/MediaType.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/VideoComposition.h"
#include "platform/ui/Screen.h"

namespace tovik {

using namespace platform;

namespace {

constexpr const char* kRecordingStatusKey = InternalPropertyKey::RecordingStatus;
constexpr const char* kReasonKey = InternalPropertyKey::Reason;
constexpr const char* kGeneratedVideoCompleted = RecordingStatusCode::ExportCompleted;
constexpr const char* kGeneratedVideoError = RecordingStatusCode::StitchingFailed;
constexpr const char* kGeneratedVideoWaiting = RecordingStatusCode::ExportWaiting;
constexpr const char* kGeneratedVideoExporting = RecordingStatusCode::ExportRunning;

// Length of the empty stretch that stands in for a segment that could not be inserted.
constexpr double kFailedSegmentSeconds = 0.2;
// Used when there is no track or its time scale is not positive; 0.2 seconds are then 120 units.
constexpr int32_t kFallbackTimeScale = 600;

std::mutex sinkMutex;
VideoMerger::PropertiesSink& sinkSlot() {
    static VideoMerger::PropertiesSink sink;
    return sink;
}

void sendProperties(const std::map<std::string, std::string>& properties) {
    VideoMerger::PropertiesSink sink;
    {
        std::lock_guard lock(sinkMutex);
        sink = sinkSlot();
    }
    if (sink) {
        sink(properties);
    } else if (const auto facade = FacadeLink::calls(); facade->sendSessionInternalProperties) {
        facade->sendSessionInternalProperties(properties);
    }
}

// Truncation toward zero that stays defined for any double (NaN gives 0, out of range saturates).
int truncToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

enum class Orientation { Up, Down, Left, Right };

// Compares exactly, so only the three pure turns are told apart. Any other matrix counts as Up,
// including a scaled or mirrored one and the all-zero one used for a missing track.
Orientation orientationOf(const AffineTransform& t) {
    Orientation o = Orientation::Up;
    if (t.a == 0) {
        if (t.b == 1 && t.c == -1 && t.d == 0) o = Orientation::Right;
        else if (t.b == -1 && t.c == 1 && t.d == 0) o = Orientation::Left;
    }
    if (t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1) o = Orientation::Up;
    if (t.a == -1 && t.b == 0 && t.c == 0 && t.d == -1) o = Orientation::Down;
    return o;
}

// The shorter side always becomes the width: a screen of 844 x 390 gives 390 x 844, however the
// device is held. Without a screen both sides are 0.
Size renderSizeOfMainScreen() {
    auto screen = Screen::mainScreen();
    if (!screen) return Size{0, 0};
    Rect b = screen->bounds();
    double w = b.width(), h = b.height();
    return Size{std::min(w, h), std::max(w, h)};
}

// Carried from segment to segment. runningEnd is both the length so far and the next insertion
// point; renderSize has to be set before the first addSegment().
struct MergeState {
    std::shared_ptr<MutableComposition> composition;
    std::shared_ptr<MutableCompositionTrack> track;
    std::vector<VideoCompositionInstruction> instructions;
    MediaTime runningEnd = MediaTime::zero();
    Size renderSize;
    long topFrameRate = 0;
};

// Appends one file at runningEnd, using only its first video track. A file that cannot be used
// still takes up a short empty stretch, so the merge goes on with the next one.
void addSegment(MergeState& m, const std::filesystem::path& url) {
    auto asset = Asset::assetWithURL(url, true);
    auto videoTracks = asset->tracksWithMediaType(MediaType::Video);
    std::shared_ptr<AssetTrack> track = videoTracks.empty() ? nullptr : videoTracks.front();

    const float rate = track ? track->nominalFrameRate() : 0.0f;
    const int32_t timescale = track && track->naturalTimeScale() > 0 ? track->naturalTimeScale() : kFallbackTimeScale;
    // A missing track or an unusable frame rate (0, not finite, or a quotient lround cannot hold)
    // takes the insertion-failure path below instead of dividing by it.
    const float quotient = rate > 0 ? static_cast<float>(timescale) / rate : 0.0f;
    // INT32_MAX as a float rounds up to 2^31, so the comparison has to be strict for the rounded
    // quotient to fit the 32-bit range.
    const bool rateUsable = track && std::isfinite(rate) && rate > 0 && std::isfinite(quotient) &&
                            quotient < static_cast<float>(INT32_MAX);
    bool inserted = false;
    MediaTimeRange segmentRange;
    if (rateUsable) {
        // Updated before the zero-length return below, so a segment of a single frame still counts
        // towards the output frame rate.
        m.topFrameRate = std::max(m.topFrameRate, std::lround(rate));
        // At time scale 600 and 30 frames per second one frame is 600 / 30 = 20 units; a track of
        // 600 units starting at 0 then yields the range from 20 with length 580.
        const MediaTime frameDuration = MediaTime::make(std::lround(quotient), timescale);
        const MediaTimeRange trackRange = track->timeRange();
        // The first frame of every segment is dropped.
        segmentRange = MediaTimeRange::make(trackRange.start + frameDuration, trackRange.duration - frameDuration);
        // A segment of one frame leaves a range of exactly zero length: it contributes nothing
        // (no stretch, no instruction). Only a negative range counts as a failed insertion.
        if (segmentRange.isValid() && segmentRange.duration == MediaTime::zero()) return;
        if (segmentRange.isValid() && segmentRange.duration > MediaTime::zero()) {
            std::shared_ptr<MediaError> error;
            // Counts as inserted only when the call answers yes and also leaves no error behind.
            inserted = m.track->insertTimeRange(segmentRange, track, m.runningEnd, &error) && !error;
        }
    }
    if (!inserted) {
        // Replaces the source range, because the instruction and the running end below take their
        // length from segmentRange. Only its duration is used from here on; its start is in source
        // time on success and in composition time here.
        segmentRange = MediaTimeRange::make(m.runningEnd, MediaTime::makeWithSeconds(kFailedSegmentSeconds, timescale));
        m.track->insertEmptyTimeRange(segmentRange);
    }

    VideoCompositionInstruction instruction;
    instruction.timeRange = MediaTimeRange::make(m.runningEnd, segmentRange.duration);
    VideoCompositionLayerInstruction layer(m.track->trackID());
    const Size naturalSize = track ? track->naturalSize() : Size{0, 0};
    // Without a track the size is 0 x 0, which layerTransform() answers with the identity, so the
    // zero matrix is never applied to a picture.
    const AffineTransform preferred = track ? track->preferredTransform() : AffineTransform{0, 0, 0, 0, 0, 0};
    layer.setTransform(VideoMerger::layerTransform(naturalSize, preferred, m.renderSize), MediaTime::zero());
    instruction.layerInstructions.push_back(layer);
    m.instructions.push_back(std::move(instruction));
    // Moves by exactly the length the instruction covers, so the instructions follow one another
    // without gap or overlap.
    m.runningEnd = m.runningEnd + segmentRange.duration;
}

// Always posts to the main queue, even for an error found at once, so the completion never runs
// inside the caller's own call.
void deliver(const VideoMerger::Completion& completion, std::optional<std::filesystem::path> url,
             std::shared_ptr<MediaError> error) {
    if (!completion) return;
    DispatchQueue::main()->async([completion, url = std::move(url), error = std::move(error)] { completion(url, error); });
}

std::string reasonOf(const std::shared_ptr<MediaError>& error, const char* fallback) {
    if (error && !error->localizedDescription.empty()) return error->localizedDescription;
    return fallback;
}

}  // namespace

void VideoMerger::setPropertiesSinkForTesting(PropertiesSink sink) {
    std::lock_guard lock(sinkMutex);
    sinkSlot() = std::move(sink);
}

AffineTransform VideoMerger::layerTransform(const Size& naturalSize, const AffineTransform& preferredTransform,
                                            const Size& renderSize) {
    const Orientation orientation = orientationOf(preferredTransform);
    // For a quarter turn the sides swap, so W and H are the picture as shown, while naturalSize is
    // the picture as stored.
    const bool portrait = orientation == Orientation::Left || orientation == Orientation::Right;
    const double W = portrait ? naturalSize.height : naturalSize.width;
    const double H = portrait ? naturalSize.width : naturalSize.height;
    const double Rw = renderSize.width, Rh = renderSize.height;
    // Nothing to fit (no track), or sides no screen or movie has: no scaling, no division by a
    // zero side, no single-precision overflow.
    constexpr double kLargestSide = 1e6;
    auto usable = [&](double v, bool zeroAllowed) { return std::isfinite(v) && v <= kLargestSide && (zeroAllowed ? v >= 0 : v > 0); };
    if (!usable(W, false) || !usable(H, false) || !usable(Rw, true) || !usable(Rh, true))
        return AffineTransform::identity();

    // Half the space left over on each axis, negative when the picture is larger than the canvas.
    // If either is 0, that side already matches to within two units and the scale stays 1.
    int tx = truncToInt((Rw - W) / 2);
    int ty = truncToInt((Rh - H) / 2);
    float k = 1.0f;
    if (tx != 0 && ty != 0) {
        // The axis with the smaller offset sets the scale. A picture of 1920 x 1080 on 390 x 844
        // has offsets -765 and -118, so k = 390 / 1920 = 0.203125, the height becomes 219.375 and
        // ty = 312.
        if (tx <= ty) {
            k = static_cast<float>(Rw) / static_cast<float>(W);
            ty = truncToInt((Rh - k * H) / 2);
            tx = 0;
            // Filling the width can make the height too large: 100 x 200 on 300 x 420 gives k = 3
            // and ty = -90, so the height decides instead, with k = 2.1 and tx = 45.
            if (ty < 0) {
                k = static_cast<float>(Rh) / static_cast<float>(H);
                tx = truncToInt((Rw - k * W) / 2);
                ty = 0;
            }
        } else {
            k = static_cast<float>(Rh) / static_cast<float>(H);
            tx = truncToInt((Rw - k * W) / 2);
            ty = 0;
        }
    }

    AffineTransform rotation;
    double mx = tx, my = ty;
    switch (orientation) {
        case Orientation::Up:
            break;
        case Orientation::Down:
            rotation = AffineTransform::rotation(std::numbers::pi);
            // The turned picture spans [-W·k, 0] × [-H·k, 0]: move it by its own scaled size so
            // that the offsets centre it as for the other orientations.
            mx = tx + W * k;
            my = ty + H * k;
            break;
        case Orientation::Left:
            rotation = AffineTransform::rotation(3 * std::numbers::pi / 2);
            // This turn leaves the picture between -H·k and 0 vertically, so the shift places its
            // far edge ty short of the canvas height.
            my = Rh - ty;
            break;
        case Orientation::Right:
            rotation = AffineTransform::rotation(std::numbers::pi / 2);
            // This turn leaves the picture between -W·k and 0 horizontally, so its scaled width is
            // added. A stored 844 x 390 on 390 x 844 has W = 390, k = 1 and tx = 0, hence mx =
            // 390.
            mx = tx + W * k;
            break;
    }
    // Turn, then scale, then move: the shift comes last because mx and my are already in canvas
    // units and must not be scaled or turned.
    return rotation.concat(AffineTransform::scale(k, k)).concat(AffineTransform::translation(mx, my));
}

void VideoMerger::mergeVideosWithFileURLs(const std::optional<std::vector<std::filesystem::path>>& fileURLs,
                                          const std::optional<std::filesystem::path>& outputUrl,
                                          Completion completion) {
    if (!fileURLs || !outputUrl || outputUrl->empty()) {
        // A missing list or output path ends here with an error of empty domain and code 0, and no
        // status property is sent. An empty list is not caught here and goes on to the export.
        auto empty = std::make_shared<MediaError>();
        empty->domain.clear();
        empty->code = 0;
        deliver(completion, std::nullopt, empty);
        return;
    }

    MergeState m;
    m.composition = MutableComposition::composition();
    m.track = m.composition->addMutableTrack(MediaType::Video);
    // Set before the loop, since addSegment() computes each transform from it.
    m.renderSize = renderSizeOfMainScreen();
    for (const auto& url : *fileURLs) addSegment(m, url);

    auto exportSession = ExportSession::create(m.composition, kExportPresetHighestQuality);
    exportSession->setOutputURL(*outputUrl);
    exportSession->setOutputFileType(kFileTypeMPEG4);
    VideoComposition videoComposition;
    videoComposition.instructions = std::move(m.instructions);
    // One frame lasts 1 / the highest rounded rate among the segments, so 30 and 60 give 1/60. If
    // no usable rate rounds to at least 1, 1/30 is used. The clamp is for platforms where long is
    // wider than 32 bits.
    videoComposition.frameDuration =
        m.topFrameRate < 1 ? MediaTime::make(1, 30)
                           : MediaTime::make(1, static_cast<int32_t>(std::min<long>(m.topFrameRate, INT32_MAX)));
    videoComposition.renderSize = m.renderSize;
    exportSession->setVideoComposition(videoComposition);

    // The callback holds its own reference to the session, because it reads the status, error and
    // URL after this function may have returned.
    exportSession->exportAsynchronously([exportSession, completion] {
        auto error = exportSession->error();
        auto url = exportSession->outputURL();
        // Completed, Failed and Cancelled hand a result to the completion; the other states only
        // send a status property.
        switch (exportSession->status()) {
            case ExportSessionStatus::Completed:
                sendProperties({{kRecordingStatusKey, kGeneratedVideoCompleted}});
                deliver(completion, url, error);
                break;
            case ExportSessionStatus::Failed:
                deliver(completion, url, error);
                sendProperties({{kRecordingStatusKey, kGeneratedVideoError},
                                {kReasonKey, reasonOf(error, "failed to generate video")}});
                break;
            case ExportSessionStatus::Cancelled:
                deliver(completion, url, error);
                sendProperties({{kRecordingStatusKey, kGeneratedVideoError},
                                {kReasonKey, reasonOf(error, "cancelled generate video")}});
                break;
            case ExportSessionStatus::Unknown:
                sendProperties({{kRecordingStatusKey, kGeneratedVideoError},
                                {kReasonKey, reasonOf(error, "unknown error generate video")}});
                break;
            case ExportSessionStatus::Waiting:
                sendProperties({{kRecordingStatusKey, kGeneratedVideoWaiting}});
                break;
            case ExportSessionStatus::Exporting:
                sendProperties({{kRecordingStatusKey, kGeneratedVideoExporting}});
                break;
        }
    });
}

}  // namespace tovik
