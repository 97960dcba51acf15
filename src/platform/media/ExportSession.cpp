#include "platform/media/ExportSession.h"

#include <cairo.h>

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/AssetWriter.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/AssetWriterInputPixelBufferAdaptor.h"
#include "platform/media/MediaType.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/TrackFrameReader.h"

namespace tovik::platform {

namespace {

// x264's constant quality for the highest-quality preset (visually lossless).
constexpr int kHighestQualityCRF = 18;

// An export is background work: one thread decodes, draws and encodes, with one encoder thread (the
// decoder has none of its own). Left to choose, the codecs start a thread per core each, and every
// thread's allocations stay in a heap arena of its own.
constexpr int kExportEncoderThreads = 1;

// Gives the pages the export freed back to the system. glibc keeps freed memory in its arenas (one
// per thread that allocated, up to eight per core) and returns only the top of each on its own, so
// without this the resident size of a process that exports now and then only grows. Other C
// libraries give memory back on their own terms; nothing to do there.
void returnFreedMemoryToSystem() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// Draws `frame` through `transform` onto `cr`, whose surface is the render frame.
void drawFrame(cairo_t* cr, const TrackFrameReader::Frame& frame, const AffineTransform& transform) {
    // Cairo uses the frame's bytes in place, so the frame must outlive this surface; the cast is
    // there because the API takes a mutable pointer, though a source is only read. RGB24 ignores
    // the fourth byte, which makes the picture opaque whatever that byte holds.
    cairo_surface_t* src = cairo_image_surface_create_for_data(const_cast<uint8_t*>(frame.bgra.data()),
                                                              CAIRO_FORMAT_RGB24, frame.width, frame.height,
                                                              frame.bytesPerRow);
    // Cairo reports failure through an error surface rather than null. The frame is then left out
    // and the canvas stays as it was.
    if (cairo_surface_status(src) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(src);
        return;
    }
    // The context serves the whole export, so the transform and source set below must not reach
    // the next frame. Restoring also drops the context's reference to the source, so the destroy
    // at the end really releases it while the frame's bytes still exist.
    cairo_save(cr);
    cairo_matrix_t m;
    // Same convention as AffineTransform: x' = a·x + c·y + tx, y' = b·x + d·y + ty.
    cairo_matrix_init(&m, transform.a, transform.b, transform.c, transform.d, transform.tx, transform.ty);
    cairo_transform(cr, &m);
    // Set after the transform, because cairo ties a source to the coordinates in force at this
    // moment: with tx = 100 and no scaling, the picture's left edge lands at x = 100.
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_NONE);
    cairo_rectangle(cr, 0, 0, frame.width, frame.height);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(src);
}

}  // namespace

std::shared_ptr<ExportSession> ExportSession::create(std::shared_ptr<MutableComposition> asset,
                                                     const std::string& presetName) {
    if (!asset || presetName != kExportPresetHighestQuality) return nullptr;
    // The constructor is private, which rules out make_shared; the object must still be owned by a
    // shared_ptr for shared_from_this to work later.
    return std::shared_ptr<ExportSession>(new ExportSession(std::move(asset), presetName));
}

ExportSession::ExportSession(std::shared_ptr<MutableComposition> asset, std::string preset)
    : asset_(std::move(asset)), preset_(std::move(preset)) {}

void ExportSession::setOutputURL(const std::filesystem::path& url) {
    std::lock_guard lock(mutex_);
    outputURL_ = url;
}

std::optional<std::filesystem::path> ExportSession::outputURL() const {
    std::lock_guard lock(mutex_);
    return outputURL_;
}

void ExportSession::setOutputFileType(const std::string& fileType) {
    std::lock_guard lock(mutex_);
    fileType_ = fileType;
}

std::string ExportSession::outputFileType() const {
    std::lock_guard lock(mutex_);
    return fileType_;
}

void ExportSession::setVideoComposition(std::optional<VideoComposition> composition) {
    std::lock_guard lock(mutex_);
    videoComposition_ = std::move(composition);
}

std::shared_ptr<MediaError> ExportSession::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

// Only raises a flag. The thread inside run notices it, discards the output and sets the final
// status, so the writer is never touched from the caller's thread.
void ExportSession::cancelExport() { cancelled_.store(true); }

void ExportSession::exportAsynchronously(std::function<void()> handler) {
    {
        std::lock_guard lock(mutex_);
        if (started_) return;
        started_ = true;
    }
    status_.store(ExportSessionStatus::Waiting);
    auto self = shared_from_this();
    DispatchQueue::serial("ExportSession", QualityOfService::UserInitiated)->async([self, handler = std::move(handler)] {
        self->run();
        // Every frame, picture and codec of the run has been released by now.
        returnFreedMemoryToSystem();
        if (handler) handler();
    });
}

// The error is stored before the status, so whoever polls status() and sees a final value can read
// the matching error at once.
void ExportSession::finish(ExportSessionStatus status, std::shared_ptr<MediaError> error) {
    {
        std::lock_guard lock(mutex_);
        error_ = std::move(error);
    }
    status_.store(status);
}

void ExportSession::run() {
    std::optional<std::filesystem::path> url;
    std::string fileType;
    std::optional<VideoComposition> vc;
    {
        std::lock_guard lock(mutex_);
        url = outputURL_;
        fileType = fileType_;
        vc = videoComposition_;
    }
    auto fail = [&](int code, const std::string& text) {
        finish(ExportSessionStatus::Failed, MediaError::make(code, text));
    };
    if (cancelled_.load()) return finish(ExportSessionStatus::Cancelled, MediaError::make(MediaError::Cancelled, "Operation Stopped"));
    if (!url || url->empty()) return fail(MediaError::InvalidArgument, "Cannot export: no output file");
    if (fileType != kFileTypeMPEG4) return fail(MediaError::InvalidArgument, "Cannot export: unsupported file type");

    auto videoTracks = asset_->tracksWithMediaType(MediaType::Video);
    std::shared_ptr<MutableCompositionTrack> track = videoTracks.empty() ? nullptr : videoTracks.front();
    const MediaTime duration = track ? track->timeRange().end() : MediaTime::zero();
    if (!track || !(duration > MediaTime::zero())) return fail(MediaError::NoDataToExport, "Cannot export: nothing to export");

    if (!vc) {
        VideoComposition fallback;
        fallback.frameDuration = MediaTime::make(1, 30);
        for (const auto& s : track->segments())
            if (!s.isEmpty()) {
                fallback.renderSize = s.sourceTrack->naturalSize();
                break;
            }
        vc = fallback;
    }
    const double renderWidth = vc->renderSize.width, renderHeight = vc->renderSize.height;
    if (!(renderWidth >= 2 && renderWidth <= 16384 && renderHeight >= 2 && renderHeight <= 16384))
        return fail(MediaError::InvalidArgument, "Cannot export: invalid render size");
    const int width = static_cast<int>(renderWidth), height = static_cast<int>(renderHeight);
    const MediaTime frameDuration = vc->frameDuration;
    if (!frameDuration.isValid() || !(frameDuration > MediaTime::zero()))
        return fail(MediaError::InvalidArgument, "Cannot export: invalid frame duration");

    VideoSettings settings;
    settings.width = width;
    settings.height = height;
    settings.constantQuality = kHighestQualityCRF;
    // The export delivers one frame per frame duration.
    settings.expectedFrameRate = 1.0 / frameDuration.seconds();
    settings.encoderThreadCount = kExportEncoderThreads;
    auto input = AssetWriterInput::create(MediaType::Video, settings);
    // Frames closer than a unit of the usual 600 time scale get a finer scale, so none collide.
    int32_t trackTimescale = kDefaultMediaTimeScale;
    if (frameDuration < MediaTime::make(1, kDefaultMediaTimeScale)) trackTimescale = frameDuration.timescale;
    input->setMediaTimeScale(trackTimescale);
    std::shared_ptr<MediaError> createError;
    auto writer = AssetWriter::create(*url, kFileTypeMPEG4, &createError);
    if (!writer) return finish(ExportSessionStatus::Failed, createError);
    auto adaptor = AssetWriterInputPixelBufferAdaptor::create(input);
    writer->addInput(input);
    writer->setMovieTimeScale(kDefaultMediaTimeScale);
    // An existing output file fails here, before anything is written to it.
    if (!writer->startWriting()) return finish(ExportSessionStatus::Failed, writer->error());
    writer->startSessionAtSourceTime(MediaTime::zero());
    status_.store(ExportSessionStatus::Exporting);

    auto buffer = PixelBuffer::create(static_cast<size_t>(width & ~1), static_cast<size_t>(height & ~1));
    if (!buffer) {
        writer->cancelWriting();
        return fail(MediaError::Unknown, "Cannot export: out of memory");
    }
    buffer->lockBaseAddress();
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(buffer->baseAddress(), CAIRO_FORMAT_ARGB32, static_cast<int>(buffer->width()),
                                            static_cast<int>(buffer->height()), static_cast<int>(buffer->bytesPerRow()));
    cairo_t* cr = cairo_create(surface);
    struct Cleanup {
        cairo_t* cr;
        cairo_surface_t* surface;
        PixelBuffer* buffer;
        ~Cleanup() {
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
            buffer->unlockBaseAddress();
        }
    } cleanup{cr, surface, buffer.get()};

    const CompositionTrackSegment* readerSegment = nullptr;
    std::unique_ptr<TrackFrameReader> reader;
    for (int64_t n = 0;; ++n) {
        const MediaTime t = frameDuration.multipliedBy(n);
        if (!t.isValid() || !(t < duration)) break;
        if (cancelled_.load()) {
            writer->cancelWriting();
            return finish(ExportSessionStatus::Cancelled, MediaError::make(MediaError::Cancelled, "Operation Stopped"));
        }
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        const CompositionTrackSegment* segment = track->segmentForTrackTime(t);
        if (segment && !segment->isEmpty()) {
            if (segment != readerSegment) {
                // Segments are visited in order: each one's source is decoded from its start.
                reader = TrackFrameReader::open(*segment->sourceTrack);
                readerSegment = segment;
            }
            const TrackFrameReader::Frame* frame =
                reader ? reader->frameAt(segment->sourceRange.start + (t - segment->targetRange.start)) : nullptr;
            if (frame) {
                AffineTransform transform;
                if (const VideoCompositionInstruction* instruction = vc->instructionAtTime(t)) {
                    for (const auto& layer : instruction->layerInstructions)
                        if (layer.trackID() == track->trackID() || instruction->layerInstructions.size() == 1) {
                            transform = layer.transformAtTime(t);
                            break;
                        }
                }
                drawFrame(cr, *frame, transform);
            }
        }
        cairo_surface_flush(surface);
        if (!adaptor->appendPixelBuffer(buffer, t)) {
            auto writerError = writer->error();
            writer->cancelWriting();
            return finish(ExportSessionStatus::Failed,
                          writerError ? writerError : MediaError::make(MediaError::EncodeFailed, "Cannot encode a frame"));
        }
    }

    input->markAsFinished();
    DispatchSemaphore done(0);
    writer->finishWriting([&done] { done.signal(); });
    done.wait();
    if (writer->status() != AssetWriterStatus::Completed) {
        // The writer created this file; a half-written movie is of no use to anyone.
        std::error_code ec;
        std::filesystem::remove(*url, ec);
        auto writerError = writer->error();
        return finish(ExportSessionStatus::Failed,
                      writerError ? writerError : MediaError::make(MediaError::Unknown, "Cannot complete the export"));
    }
    finish(ExportSessionStatus::Completed, nullptr);
}

}  // namespace tovik::platform
