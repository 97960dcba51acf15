/*
 * Opens a media file with FFmpeg and describes its video streams as tracks, with size,
 * orientation, time range and frame rate. Timing comes either from the container's own figures or,
 * when precision is asked for, from a pass over all packets. The tracks then set the asset's
 * overall duration and whether it counts as playable. Open or probe failures still return an
 * asset, without tracks and not marked readable here.
 */
#include "platform/media/Asset.h"
#include "platform/media/MediaLibraryLog.h"

#include <climits>
#include <map>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace tovik::platform {

namespace {

// The inverted starting limits let the first packet set both ends; count tells whether there was
// one.
struct Extent {
    int64_t minPts = INT64_MAX;
    int64_t maxEnd = INT64_MIN;
    int64_t count = 0;
};

// Folds the time base's numerator into the value: 30 ticks of 1001/30000 become 30030/30000, or
// 1.001 s.
MediaTime timeIn(AVRational tb, int64_t v) {
    if (tb.num == 1) return MediaTime::make(v, tb.den);
    return MediaTime::make(v * tb.num, tb.den);
}

}  // namespace

std::shared_ptr<Asset> Asset::assetWithURL(const std::filesystem::path& url, bool preferPreciseDurationAndTiming) {
    quietMediaLibraryLog();
    std::shared_ptr<Asset> asset(new Asset());
    asset->url_ = url;
    AVFormatContext* fmt = nullptr;
    if (url.empty() || avformat_open_input(&fmt, url.c_str(), nullptr, nullptr) < 0) return asset;
    // Declared after a successful open, so each later return closes the input.
    struct Closer {
        AVFormatContext** f;
        ~Closer() { avformat_close_input(f); }
    } closer{&fmt};
    if (avformat_find_stream_info(fmt, nullptr) < 0) return asset;

    std::map<int, Extent> extents;
    if (preferPreciseDurationAndTiming) {
        AVPacket* pkt = av_packet_alloc();
        if (!pkt) return asset;
        // Reads to the end of the file without decoding, so the cost grows with file length.
        while (av_read_frame(fmt, pkt) >= 0) {
            AVStream* st = fmt->streams[pkt->stream_index];
            if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && pkt->pts != AV_NOPTS_VALUE &&
                !(pkt->flags & AV_PKT_FLAG_DISCARD)) {
                Extent& e = extents[pkt->stream_index];
                // Packets arrive in decode order, so first and last are not enough: pts 0, 3, 1, 2
                // with duration 1 span 0 to 4.
                e.minPts = std::min(e.minPts, pkt->pts);
                e.maxEnd = std::max(e.maxEnd, pkt->pts + std::max<int64_t>(pkt->duration, 0));
                e.count++;
            }
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }

    asset->readable_ = true;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        AVStream* st = fmt->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        // Cover art is exposed as a video stream but is a still picture, not a track.
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
        AssetTrack::Properties p;
        // Without a positive container ID the track gets its index plus one, so stream 0 becomes
        // track 1.
        p.trackID = st->id > 0 ? st->id : static_cast<int32_t>(i + 1);
        p.naturalSize = Size{static_cast<double>(st->codecpar->width), static_cast<double>(st->codecpar->height)};
        p.naturalTimeScale = st->time_base.den;  // times are kept as (value × num) / den
        size_t matrixSize = 0;
        if (auto* m = reinterpret_cast<const int32_t*>(
                av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize));
            m && matrixSize >= 9 * sizeof(int32_t)) {
            // These entries are 16.16 fixed point, so 65536 means 1.0; m[6] and m[7] hold the
            // translation. Entries 2, 5 and 8 are the projective column, which an affine transform
            // has no place for.
            p.preferredTransform = AffineTransform{m[0] / 65536.0, m[1] / 65536.0, m[3] / 65536.0,
                                                   m[4] / 65536.0, m[6] / 65536.0, m[7] / 65536.0};
        }
        int64_t start = 0, duration = 0, count = 0;
        if (preferPreciseDurationAndTiming) {
            auto it = extents.find(static_cast<int>(i));
            // A stream with no usable packets keeps zero start, duration and count.
            if (it != extents.end() && it->second.count > 0) {
                start = it->second.minPts;
                duration = it->second.maxEnd - it->second.minPts;
                count = it->second.count;
            }
        } else {
            start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
            duration = st->duration != AV_NOPTS_VALUE ? st->duration : 0;
            count = st->nb_frames;
        }
        MediaTime startTime = timeIn(st->time_base, start), durationTime = timeIn(st->time_base, duration);
        // Unusable timing collapses to an empty range at zero; the track itself is kept.
        if (!startTime.isValid() || !durationTime.isValid() || duration < 0) {
            startTime = MediaTime::zero();
            durationTime = MediaTime::zero();
        }
        p.timeRange = MediaTimeRange::make(startTime, durationTime);
        p.frameCount = count;
        double seconds = durationTime.seconds();
        // Counted frames give the average rate, so 300 frames over 10 s is 30; zero count or
        // duration gives 0 instead of a division by zero.
        if (preferPreciseDurationAndTiming || st->avg_frame_rate.num <= 0 || st->avg_frame_rate.den <= 0) {
            p.nominalFrameRate = (count > 0 && seconds > 0) ? static_cast<float>(count / seconds) : 0.0f;
        } else {
            p.nominalFrameRate = static_cast<float>(av_q2d(st->avg_frame_rate));
        }
        // One video stream with an available decoder is enough to make the asset playable.
        if (avcodec_find_decoder(st->codecpar->codec_id)) asset->playable_ = true;
        asset->tracks_.push_back(std::make_shared<AssetTrack>(url, static_cast<int>(i), p));
        MediaTime end = p.timeRange.end();
        // The duration is the latest track end, not a sum: tracks covering 0–5 s and 2–8 s give 8
        // s.
        if (end > asset->duration_) asset->duration_ = end;
    }
    return asset;
}

std::vector<std::shared_ptr<AssetTrack>> Asset::tracksWithMediaType(MediaType type) const {
    std::vector<std::shared_ptr<AssetTrack>> out;
    for (const auto& t : tracks_)
        if (t->mediaType() == type) out.push_back(t);
    return out;
}

}  // namespace tovik::platform
