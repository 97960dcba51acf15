#include "DemoMasking.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <set>

#include "DemoServices.h"
#include "platform/foundation/AppContainer.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MediaType.h"
#include "platform/media/TrackFrameReader.h"
#include "recording/TovikRecorder.h"

namespace demo {

namespace fs = std::filesystem;
using namespace tovik::platform;

namespace {

// Colours that survive the encoder's YUV 4:2:0 round trip within this many steps per channel.
constexpr int kTolerance = 24;
// Pixels this far from an opaque view drawn over a field may carry that view's edge blurred by the
// codec: they are not looked at.
constexpr int kCoverMargin = 2;
// At most this many unmasked or unplaced frames are described one by one.
constexpr int kDescribed = 12;

struct Rgb {
    int r, g, b;
};

// Pixels are four bytes in blue, green, red, alpha order, and rows are bytesPerRow apart, which
// may be more than width x 4. With 3200 bytes per row, pixel (10, 2) starts at byte 6440. There is
// no range check, so callers stay within the bounds toPixels clips to.
Rgb pixel(const TrackFrameReader::Frame& f, int x, int y) {
    const uint8_t* p = &f.bgra[static_cast<size_t>(y) * f.bytesPerRow + static_cast<size_t>(x) * 4];
    return {p[2], p[1], p[0]};
}

bool near(Rgb c, int r, int g, int b, int tolerance = kTolerance) {
    return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance && std::abs(c.b - b) <= tolerance;
}

// The rows of a frame that show the window: the stitching letterboxes a landscape window between
// black bars in its portrait frame. Empty when the whole frame is black.
struct Shown {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 exclusive
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
};

Shown shownPart(const TrackFrameReader::Frame& f) {
    auto blackRow = [&](int y) {
        for (int x = 0; x < f.width; x += 2)
            if (!near(pixel(f, x, y), 0, 0, 0, 40)) return false;
        return true;
    };
    Shown s{0, 0, f.width, f.height};
    while (s.y0 < s.y1 && blackRow(s.y0)) ++s.y0;
    while (s.y1 > s.y0 && blackRow(s.y1 - 1)) --s.y1;
    return s;
}

// A window rectangle in frame pixels, inset by `inset` pixels (negative: grown), clipped to `shown`.
struct PixelRect {
    int x0, y0, x1, y1;  // x1, y1 exclusive
    bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};
PixelRect toPixels(const Rect& r, double scale, int inset, const Shown& shown) {
    PixelRect p{shown.x0 + static_cast<int>(std::ceil(r.origin.x * scale)) + inset,
                shown.y0 + static_cast<int>(std::ceil(r.origin.y * scale)) + inset,
                shown.x0 + static_cast<int>(std::floor((r.origin.x + r.size.width) * scale)) - inset,
                shown.y0 + static_cast<int>(std::floor((r.origin.y + r.size.height) * scale)) - inset};
    p.x0 = std::max(p.x0, shown.x0), p.y0 = std::max(p.y0, shown.y0);
    p.x1 = std::min(p.x1, shown.x1), p.y1 = std::min(p.y1, shown.y1);
    return p;
}

// The stamp number of a frame whose window is `window` points, scaled by `scale` into `shown`;
// none when the stamp cannot be read.
std::optional<std::uint32_t> readStamp(const TrackFrameReader::Frame& f, const Shown& shown, double scale) {
    const double w = FrameProbeWindow::kStampBlockWidth * scale, h = FrameProbeWindow::kStampBlockHeight * scale;
    auto centre = [&](int block) {
        const int x = shown.x0 + static_cast<int>((block + 0.5) * w), y = shown.y0 + static_cast<int>(0.5 * h);
        return (x < shown.x1 && y < shown.y1) ? std::optional<Rgb>(pixel(f, x, y)) : std::nullopt;
    };
    const auto* sync = FrameProbeWindow::kStampSyncColour;
    const auto first = centre(0);
    if (!first || !near(*first, sync[0], sync[1], sync[2], 60)) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < FrameProbeWindow::kStampBits; ++i) {
        const auto c = centre(i + 1);
        if (!c) return std::nullopt;
        const double luma = 0.2126 * c->r + 0.7152 * c->g + 0.0722 * c->b;
        if (luma > 80 && luma < 175) return std::nullopt;  // neither black nor white
        value = (value << 1) | (luma <= 80 ? 1u : 0u);
    }
    return value;
}

}  // namespace

MaskingReport checkMaskedVideos(const std::vector<fs::path>& videos,
                                const std::map<std::uint32_t, FramePlacement>& placements) {
    MaskingReport report;
    const Color mask = tovik::TovikRecorder::maskColor();
    const int mr = static_cast<int>(std::lround(mask.red * 255)), mg = static_cast<int>(std::lround(mask.green * 255)),
              mb = static_cast<int>(std::lround(mask.blue * 255));
    // The window shapes the stamps were drawn in (portrait and landscape).
    std::set<std::pair<double, double>> shapes;
    for (const auto& [number, placement] : placements) {
        shapes.insert({placement.window.width, placement.window.height});
        for (const auto& field : placement.fields) report.checksByField.try_emplace(field.name, 0);
    }
    int described = 0;
    auto describe = [&](const char* format, auto... args) {
        if (described++ < kDescribed) std::printf(format, args...);
    };

    for (const auto& path : videos) {
        ++report.videos;
        auto asset = Asset::assetWithURL(path, true);
        auto tracks = asset && asset->isReadable() ? asset->tracksWithMediaType(MediaType::Video)
                                                   : std::vector<std::shared_ptr<AssetTrack>>{};
        auto reader = tracks.empty() ? nullptr : TrackFrameReader::open(*tracks.front());
        if (!reader) {
            ++report.unreadableVideos;
            std::printf("[demo]   %s: no readable video track\n", path.filename().c_str());
            continue;
        }
        // A track turned by its display matrix would show other pixels than those decoded here.
        const AffineTransform t = tracks.front()->preferredTransform();
        const bool upright = t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1;
        // Every frame once: step through the track in 5 ms steps and take each new frame.
        const std::int64_t durationMs = static_cast<std::int64_t>(asset->duration().seconds() * 1000) + 1;
        std::optional<MediaTime> last;
        std::int64_t seen = 0;
        for (std::int64_t ms = 0; ms <= durationMs; ms += 5) {
            const auto* frame = reader->frameAt(MediaTime::make(ms, 1000));
            if (!frame || (last && frame->presentationTime == *last)) continue;
            last = frame->presentationTime;
            ++report.frames;
            ++seen;
            const double at = frame->presentationTime.seconds();

            // Place the frame: the window's shape from the shown part, then the stamp.
            const Shown shown = shownPart(*frame);
            const FramePlacement* placement = nullptr;
            double scale = 0;
            if (upright && shown.width() > 0 && shown.height() > 0) {
                for (const auto& [w, h] : shapes) {
                    const double s = shown.width() / w;
                    if (std::abs(h * s - shown.height()) > 3) continue;
                    const auto number = readStamp(*frame, shown, s);
                    if (!number) continue;
                    auto it = placements.find(*number);
                    if (it == placements.end() || it->second.window.width != w || it->second.window.height != h) continue;
                    placement = &it->second;
                    scale = s;
                    break;
                }
            }
            if (!placement) {
                ++report.unplacedFrames;
                describe("[demo]   frame at %.3f s of %s could not be placed%s\n", at, path.filename().c_str(),
                         upright ? "" : " (its track is turned)");
                continue;
            }

            bool anyField = false, unmaskedFrame = false;
            for (const ShownField& field : placement->fields) {
                if (field.rect.size.width <= 0 || field.rect.size.height <= 0) continue;
                const PixelRect p = toPixels(field.rect, scale, 2, shown);
                std::vector<PixelRect> covers;
                for (const Rect& c : field.covers) covers.push_back(toPixels(c, scale, -kCoverMargin, shown));
                int looked = 0;
                std::optional<std::pair<int, int>> bad;
                for (int y = p.y0; y < p.y1; ++y)
                    for (int x = p.x0; x < p.x1; ++x) {
                        if (std::any_of(covers.begin(), covers.end(), [&](const PixelRect& c) { return c.contains(x, y); }))
                            continue;
                        ++looked;
                        if (!bad && !near(pixel(*frame, x, y), mr, mg, mb)) bad = std::make_pair(x, y);
                    }
                if (looked == 0) continue;
                anyField = true;
                ++report.checksByField[field.name];
                if (bad) {
                    ++report.unmaskedChecks;
                    unmaskedFrame = true;
                    const Rgb c = pixel(*frame, bad->first, bad->second);
                    describe("[demo]   frame at %.3f s of %s: the %s shows, pixel (%d, %d) is (%d, %d, %d), not the mask\n",
                             at, path.filename().c_str(), field.name.c_str(), bad->first, bad->second, c.r, c.g, c.b);
                }
            }
            if (anyField) ++report.framesWithFields;
            if (unmaskedFrame) ++report.unmaskedFrames;
        }
        // Frames the stepping did not reach were not looked at: they count as not placed.
        if (const std::int64_t missed = tracks.front()->frameCount() - seen; missed > 0) {
            report.frames += static_cast<int>(missed);
            report.unplacedFrames += static_cast<int>(missed);
            describe("[demo]   %lld frame(s) of %s were not reached\n", static_cast<long long>(missed),
                     path.filename().c_str());
        }
    }
    if (described > kDescribed) std::printf("[demo]   ... and %d more\n", described - kDescribed);
    return report;
}

MaskingReport reportMasking(DemoServices& services, const FrameProbeWindow& window) {
    auto mp4sIn = [](const fs::path& folder) {
        std::vector<fs::path> found;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (it->path().extension() == ".mp4") found.push_back(it->path());
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    std::vector<fs::path> videos = mp4sIn(services.recordDir() / "replays");
    const bool uploaded = !videos.empty();
    // Nothing reached the replay service: look at what the device still holds.
    if (!uploaded) videos = mp4sIn(AppContainer::documents() / "Tovik");

    const MaskingReport report = checkMaskedVideos(videos, window.placements());
    std::cout << "masking: " << report.frames << " frames in " << report.videos
              << (uploaded ? " uploaded video(s)" : " video(s) kept on the device");
    if (report.unreadableVideos) std::cout << " (" << report.unreadableVideos << " unreadable)";
    std::cout << "; " << (report.frames - report.unplacedFrames) << " placed by their stamp, " << report.unplacedFrames
              << " could not be placed; " << report.framesWithFields << " show sensitive fields\n";
    std::cout << "masking: frames checked (every pixel, inset 2 px, not under an opaque view) per field:";
    for (const auto& [name, count] : report.checksByField) std::cout << " " << name << " " << count << ",";
    std::cout << " unmasked: " << report.unmaskedChecks << " in " << report.unmaskedFrames << " frame(s)\n";
    std::cout << "masking check: " << (report.passed() ? "PASSED" : "FAILED") << "\n";
    std::cout.flush();
    return report;
}

}  // namespace demo
