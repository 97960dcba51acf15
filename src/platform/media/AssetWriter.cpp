#include "platform/media/AssetWriter.h"
#include "platform/media/MediaLibraryLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "platform/dispatch/DispatchQueue.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/MediaType.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/VideoEncoding.h"

namespace tovik::platform {

namespace {

std::string avErrorText(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// 16.16 fixed point, exact for the 0 and ±1 of quarter turns.
int32_t toFixed16(double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); }

// The output goes through our own descriptor so that the file is created exclusively (O_EXCL):
// libavformat's file protocol would truncate an existing file.
int writeCallback(void* opaque, uint8_t* buf, int size) {
    int fd = *static_cast<int*>(opaque);
    int done = 0;
    // write may accept only part of the buffer, so the loop goes on from `done` until everything
    // is out. A call interrupted by a signal is simply repeated.
    while (done < size) {
        ssize_t n = ::write(fd, buf + done, static_cast<size_t>(size - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return AVERROR(errno);
        }
        done += static_cast<int>(n);
    }
    return size;
}

// The muxer needs to seek because it goes back to fill in sizes it could not know earlier. An
// AVSEEK_SIZE request asks for the file size and must leave the position alone; AVSEEK_FORCE is
// only a hint, and is masked out because lseek would reject it.
int64_t seekCallback(void* opaque, int64_t offset, int whence) {
    int fd = *static_cast<int*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return AVERROR(errno);
        return st.st_size;
    }
    off_t r = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return r < 0 ? AVERROR(errno) : r;
}

}  // namespace

struct AssetWriter::Impl {
    std::filesystem::path url;
    std::string fileType;
    int32_t movieTimeScale = 0;

    // Lock order: this mutex first, then an input's mutex_, as in addInput. Code that holds an
    // input's mutex must release it before calling anything here that locks.
    mutable std::mutex mutex;  // everything below, and all encoding and muxing
    std::vector<std::shared_ptr<AssetWriterInput>> inputs;
    std::atomic<AssetWriterStatus> status{AssetWriterStatus::Unknown};
    // Separate from `mutex`, so that error() does not have to wait for a frame being encoded.
    mutable std::mutex errorMutex;
    std::shared_ptr<MediaError> error;

    int fd = -1;
    bool createdFile = false;
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* encoder = nullptr;
    videoencoding::ColourConverter converter;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Packet durations come from the gap between decoding times, hence the one-packet delay.
    AVPacket* pending = nullptr;  // the last encoded packet, held until the next one gives its duration
    bool hasPending = false;
    int64_t lastDelta = 0;
    // Starts below any possible time, so a first frame at 0 passes the "later than the last" test.
    int64_t lastPts = INT64_MIN;
    int32_t timescale = kDefaultMediaTimeScale;
    double frameRate = 30;  // what the encoder was told
    MediaTime sessionStart = MediaTime::invalid();

    void setError(int code, const std::string& text) {
        std::lock_guard lock(errorMutex);
        error = MediaError::make(code, text);
    }

    // The error is stored before the status, so a thread that sees Failed also finds the error.
    void fail(int code, const std::string& text) {
        setError(code, text);
        status.store(AssetWriterStatus::Failed);
    }

    void releaseCodec() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        av_packet_free(&pending);
        avcodec_free_context(&encoder);
    }

    // Closes the muxer and the descriptor. The file stays unless `removeFile`.
    void closeOutput(bool removeFile) {
        // Can be called repeatedly: each resource is cleared as it is released, and a second call
        // finds nothing to do. The order matters, since flushing the I/O context still writes
        // through the descriptor, which must therefore be closed later.
        releaseCodec();
        if (io) {
            avio_flush(io);
            // The buffer is freed through the context because libavformat may have replaced the
            // one allocated in startWriting.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (format) {
            format->pb = nullptr;
            avformat_free_context(format);
            format = nullptr;
            stream = nullptr;
        }
        if (fd >= 0) {
            // Contents are pushed to the disk only for a file that is kept.
            if (!removeFile) ::fdatasync(fd);
            ::close(fd);
            fd = -1;
        }
        // Only a file created by this writer is removed, never one that was already at the path.
        if (removeFile && createdFile) {
            std::error_code ec;
            std::filesystem::remove(url, ec);
        }
        createdFile = false;
    }

    // Takes the packet's contents: it is blank afterwards, on failure too. Times are rescaled
    // because the muxer may choose another stream time base when the header is written.
    bool writeOut(AVPacket* p) {
        p->stream_index = stream->index;
        av_packet_rescale_ts(p, encoder->time_base, stream->time_base);
        int r = av_write_frame(format, p);
        av_packet_unref(p);
        if (r < 0) {
            fail(MediaError::Unknown, "Cannot write the movie file: " + avErrorText(r));
            return false;
        }
        return true;
    }

    // Encoded packets arrive in decoding order. A sample lasts until the next one starts; the last
    // one lasts as long as the one before it.
    bool takePacket(AVPacket* p) {
        // Decoding times 0, 20, 50 give the first packet a duration of 20 and the second 30; the
        // third waits in `pending`. A gap that is not positive becomes a duration of 1 and leaves
        // lastDelta unchanged.
        if (hasPending) {
            int64_t delta = p->dts - pending->dts;
            if (delta > 0) lastDelta = delta;
            pending->duration = delta > 0 ? delta : 1;
            if (!writeOut(pending)) return false;
        }
        // `pending` is blank here, either new or emptied by writeOut, so the move loses nothing.
        av_packet_move_ref(pending, p);
        hasPending = true;
        return true;
    }

    // Called after every frame sent. EAGAIN means the encoder wants more input before it gives
    // another packet, and EOF that it has been flushed to the end; both are normal ends of the
    // loop. One frame may yield no packet or several.
    bool drainEncoder() {
        for (;;) {
            int r = avcodec_receive_packet(encoder, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) {
                fail(MediaError::EncodeFailed, "Cannot encode: " + avErrorText(r));
                return false;
            }
            if (!takePacket(packet)) return false;
        }
    }

    // Must run after the encoder is fully drained, when no later packet can supply a duration.
    bool writeLastPacket() {
        if (!hasPending) return true;
        // A lone frame lasts one frame at the rate the source was expected to deliver.
        int64_t fallback = std::max<int64_t>(1, std::lround(timescale / frameRate));
        // At a time scale of 600 and 30 frames per second, a lone frame lasts 600 / 30 = 20 units.
        // The fallback is at least 1, even when the rate exceeds the time scale.
        pending->duration = lastDelta > 0 ? lastDelta : fallback;
        hasPending = false;
        return writeOut(pending);
    }

    // Releases what is left when a writer failed during an append or is dropped before finishing.
    // After a finish or a cancel there is nothing left to close.
    ~Impl() { closeOutput(false); }
};

std::shared_ptr<AssetWriter> AssetWriter::create(const std::filesystem::path& outputURL, const std::string& fileType,
                                                 std::shared_ptr<MediaError>* error) {
    quietMediaLibraryLog();
    if (outputURL.empty() || fileType != kFileTypeMPEG4) {
        if (error) *error = MediaError::make(MediaError::InvalidArgument, "Unsupported output file or file type");
        return nullptr;
    }
    // The writer has to be owned by a shared_ptr: addInput and finishWriting rely on
    // shared_from_this and its weak form.
    return std::shared_ptr<AssetWriter>(new AssetWriter(outputURL, fileType));
}

AssetWriter::AssetWriter(std::filesystem::path outputURL, std::string fileType) : impl_(std::make_unique<Impl>()) {
    impl_->url = std::move(outputURL);
    impl_->fileType = std::move(fileType);
}

AssetWriter::~AssetWriter() = default;

const std::filesystem::path& AssetWriter::outputURL() const { return impl_->url; }
const std::string& AssetWriter::outputFileType() const { return impl_->fileType; }

// Ignored once writing has started, since the value goes into the header. Zero or a negative
// number selects the default.
void AssetWriter::setMovieTimeScale(int32_t timescale) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->status.load() == AssetWriterStatus::Unknown) impl_->movieTimeScale = timescale > 0 ? timescale : 0;
}

int32_t AssetWriter::movieTimeScale() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->movieTimeScale;
}

bool AssetWriter::canAddInput(const std::shared_ptr<AssetWriterInput>& input) const {
    std::lock_guard lock(impl_->mutex);
    if (!input || impl_->status.load() != AssetWriterStatus::Unknown || !impl_->inputs.empty()) return false;
    std::lock_guard inputLock(input->mutex_);
    // An input belongs to one writer at a time; one whose writer has been destroyed counts as
    // free.
    return input->writer_.expired();
}

void AssetWriter::addInput(const std::shared_ptr<AssetWriterInput>& input) {
    // Checked before locking, because canAddInput takes the same non-recursive mutex. An input
    // that is refused is dropped silently, and startWriting then fails if there is no other.
    if (!canAddInput(input)) return;
    std::lock_guard lock(impl_->mutex);
    {
        std::lock_guard inputLock(input->mutex_);
        input->writer_ = weak_from_this();
    }
    impl_->inputs.push_back(input);
}

bool AssetWriter::startWriting() {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    if (d.status.load() != AssetWriterStatus::Unknown) return false;
    if (d.inputs.empty()) {
        d.fail(MediaError::OperationNotAllowed, "Cannot start writing: no input");
        return false;
    }
    const std::shared_ptr<AssetWriterInput>& input = d.inputs.front();
    VideoSettings settings = input->outputSettings();
    // H.264 in 4:2:0 needs even sides: odd sizes are rounded down to the even size below.
    const int width = settings.width & ~1, height = settings.height & ~1;
    if (width < 2 || height < 2 || width > 16384 || height > 16384) {
        d.fail(MediaError::InvalidArgument, "Cannot start writing: invalid video size");
        return false;
    }

    d.fd = ::open(d.url.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (d.fd < 0) {
        int err = errno;
        if (err == EEXIST) {
            d.fail(MediaError::FileAlreadyExists, "Cannot Save: the file already exists");
        } else {
            d.fail(MediaError::Unknown, std::string("Cannot create the file: ") + std::strerror(err));
        }
        return false;
    }
    d.createdFile = true;
    auto abandon = [&](int code, const std::string& text) {
        d.closeOutput(true);
        d.fail(code, text);
        return false;
    };

    if (avformat_alloc_output_context2(&d.format, nullptr, "mp4", nullptr) < 0 || !d.format)
        return abandon(MediaError::Unknown, "Cannot start writing: no MPEG-4 muxer");

    d.timescale = input->mediaTimeScale() > 0 ? input->mediaTimeScale() : kDefaultMediaTimeScale;
    d.frame = av_frame_alloc();
    d.packet = av_packet_alloc();
    d.pending = av_packet_alloc();
    if (!d.frame || !d.packet || !d.pending) return abandon(MediaError::Unknown, "Out of memory");
    videoencoding::EncoderRequest request;
    request.width = width;
    request.height = height;
    request.timescale = d.timescale;
    request.averageBitRate = settings.averageBitRate;
    request.constantQuality = settings.constantQuality;
    request.expectedFrameRate = settings.expectedFrameRate;
    request.realTime = input->expectsMediaDataInRealTime();
    request.threadCount = std::max(0, settings.encoderThreadCount);
    std::string encoderError;
    d.encoder = videoencoding::openH264Encoder(request, AV_CODEC_FLAG_GLOBAL_HEADER, &encoderError);
    if (!d.encoder) return abandon(MediaError::EncodeFailed, "Cannot open the H.264 encoder: " + encoderError);
    d.frameRate = av_q2d(d.encoder->framerate);
    AVCodecContext* enc = d.encoder;

    d.frame->format = AV_PIX_FMT_YUV420P;
    d.frame->width = width;
    d.frame->height = height;
    if (av_frame_get_buffer(d.frame, 0) < 0) return abandon(MediaError::Unknown, "Out of memory");

    d.stream = avformat_new_stream(d.format, nullptr);
    if (!d.stream) return abandon(MediaError::Unknown, "Out of memory");
    d.stream->time_base = enc->time_base;
    avcodec_parameters_from_context(d.stream->codecpar, enc);
    AffineTransform t = input->transform();
    if (!t.isIdentity()) {
        auto* matrix = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(d.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        if (!matrix) return abandon(MediaError::Unknown, "Out of memory");
        // The matrix layout is the movie header's: [a b u; c d v; tx ty w], u, v, w in 2.30.
        matrix[0] = toFixed16(t.a);
        matrix[1] = toFixed16(t.b);
        matrix[2] = 0;
        matrix[3] = toFixed16(t.c);
        matrix[4] = toFixed16(t.d);
        matrix[5] = 0;
        matrix[6] = toFixed16(t.tx);
        matrix[7] = toFixed16(t.ty);
        matrix[8] = 1 << 30;
    }

    constexpr int kIoBufferSize = 1 << 16;
    auto* ioBuffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (!ioBuffer) return abandon(MediaError::Unknown, "Out of memory");
    d.io = avio_alloc_context(ioBuffer, kIoBufferSize, 1, &d.fd, nullptr, writeCallback, seekCallback);
    if (!d.io) {
        av_free(ioBuffer);
        return abandon(MediaError::Unknown, "Out of memory");
    }
    d.format->pb = d.io;
    d.format->flags |= AVFMT_FLAG_CUSTOM_IO;

    AVDictionary* muxOptions = nullptr;
    av_dict_set_int(&muxOptions, "movie_timescale", d.movieTimeScale > 0 ? d.movieTimeScale : kDefaultMediaTimeScale, 0);
    av_dict_set_int(&muxOptions, "video_track_timescale", d.timescale, 0);
    int r = avformat_write_header(d.format, &muxOptions);
    av_dict_free(&muxOptions);
    if (r < 0) return abandon(MediaError::Unknown, "Cannot write the movie header: " + avErrorText(r));

    d.status.store(AssetWriterStatus::Writing);
    return true;
}

// Only the first valid time counts; later calls are ignored. Until it is set, appendPixelBuffer
// refuses every frame.
void AssetWriter::startSessionAtSourceTime(MediaTime startTime) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->status.load() == AssetWriterStatus::Writing && !impl_->sessionStart.isValid() && startTime.isValid())
        impl_->sessionStart = startTime;
}

bool AssetWriter::appendPixelBuffer(AssetWriterInput& input, const std::shared_ptr<PixelBuffer>& buffer,
                                    MediaTime time) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    if (!buffer || d.status.load() != AssetWriterStatus::Writing || input.isMarkedAsFinished()) return false;
    if (!d.sessionStart.isValid() || !time.isValid()) return false;
    // With a session start of 10 s and a time scale of 600, a frame at 10.05 s gets pts 30. A
    // refusal up to this check and the next leaves the writer writing, so the caller can go on
    // with later frames.
    MediaTime relative = time - d.sessionStart;
    if (!relative.isValid() || relative < MediaTime::zero()) return false;
    // A frame must come after the previous one in the track's own time scale, where two times
    // closer than one unit would collide.
    MediaTime pts = relative.convertScale(d.timescale);
    if (!pts.isValid() || pts.value <= d.lastPts) return false;

    // The encoder may still hold a reference to the previous picture; this gives the frame fresh
    // memory in that case instead of overwriting it.
    if (av_frame_make_writable(d.frame) < 0) {
        d.fail(MediaError::Unknown, "Out of memory");
        return false;
    }
    buffer->lockBaseAddress();
    // A buffer of another size is scaled to the encoder's size (one an odd pixel larger is cropped).
    const bool converted =
        d.converter.toEncoderFrame(buffer->baseAddress(), static_cast<int>(buffer->bytesPerRow()),
                                   static_cast<int>(buffer->width()), static_cast<int>(buffer->height()), d.frame);
    buffer->unlockBaseAddress();
    if (!converted) {
        d.fail(MediaError::Unknown, "Cannot convert the pixel buffer");
        return false;
    }

    d.frame->pts = pts.value;
    int r = avcodec_send_frame(d.encoder, d.frame);
    if (r < 0) {
        d.fail(MediaError::EncodeFailed, "Cannot encode: " + avErrorText(r));
        return false;
    }
    // Advanced only once the encoder has accepted the frame.
    d.lastPts = pts.value;
    return d.drainEncoder();
}

void AssetWriter::finishWriting(std::function<void()> handler) {
    // The list is copied under the lock, which is released before the inputs are marked.
    for (auto& input : [&] {
             std::lock_guard lock(impl_->mutex);
             return impl_->inputs;
         }())
        input->markAsFinished();
    // Keeps the writer alive until the queued block has run, even if the caller lets go of it.
    auto self = shared_from_this();
    DispatchQueue::global(QualityOfService::UserInitiated)->async([self, handler = std::move(handler)] {
        {
            Impl& d = *self->impl_;
            std::lock_guard lock(d.mutex);
            if (d.status.load() == AssetWriterStatus::Writing) {
                // A null frame tells the encoder that no more input comes, so it gives up the
                // packets it was holding back.
                bool ok = avcodec_send_frame(d.encoder, nullptr) >= 0 && d.drainEncoder() && d.writeLastPacket();
                if (ok) {
                    int r = av_write_trailer(d.format);
                    if (r < 0) d.fail(MediaError::Unknown, "Cannot complete the movie file: " + avErrorText(r));
                } else if (d.status.load() == AssetWriterStatus::Writing) {
                    d.fail(MediaError::EncodeFailed, "Cannot complete the movie file");
                }
                // Catches a write error that libavformat remembered in the I/O context, which has
                // to be read before closeOutput frees it.
                if (d.io && d.io->error < 0 && d.status.load() == AssetWriterStatus::Writing)
                    d.fail(MediaError::Unknown, "Cannot write the movie file: " + avErrorText(d.io->error));
                d.closeOutput(false);
                // Completed is stored after the file is closed, because status() can be read
                // without the lock.
                if (d.status.load() == AssetWriterStatus::Writing) d.status.store(AssetWriterStatus::Completed);
            }
        }
        // Runs outside the lock, so the handler may call the writer. It is called whatever the
        // status, so it should check status().
        if (handler) handler();
    });
}

// Waits for an append in progress. If a finish is queued but has not started, its block finds
// Cancelled and only calls the handler; a completed or failed writer is left as it is.
void AssetWriter::cancelWriting() {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    AssetWriterStatus s = d.status.load();
    if (s != AssetWriterStatus::Unknown && s != AssetWriterStatus::Writing) return;
    d.closeOutput(true);
    d.status.store(AssetWriterStatus::Cancelled);
}

AssetWriterStatus AssetWriter::status() const { return impl_->status.load(); }

std::shared_ptr<MediaError> AssetWriter::error() const {
    std::lock_guard lock(impl_->errorMutex);
    return impl_->error;
}

}  // namespace tovik::platform
