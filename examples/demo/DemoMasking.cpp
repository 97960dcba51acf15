/*
 * Decodes recorded videos and tests, pixel by pixel, whether given window rectangles are covered
 * by the recorder's mask colour. reportMasking collects the files and reads the rectangles from
 * the live sign-in views, then checkMaskedVideos walks the frames, picks those where the sign-in
 * button is visible and examines only these. Rectangles start in window points and are converted
 * to pixels for each frame by toPixels. The views must still have the layout they had while
 * recording, or the wrong pixels are tested.
 */
#include "DemoMasking.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "DemoScreens.h"
#include "DemoServices.h"
#include "platform/foundation/AppContainer.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MediaType.h"
#include "platform/media/TrackFrameReader.h"
#include "platform/ui/Window.h"
#include "recording/TovikRecorder.h"

namespace demo {

namespace fs = std::filesystem;
using namespace tovik::platform;

namespace {

// Colours that survive the encoder's YUV 4:2:0 round trip within this many steps per channel.
constexpr int kTolerance = 24;
// The sign-in button's colour.
constexpr int kAccent[3] = {0, 122, 255};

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

// Each channel must match on its own. Against (0, 122, 255), the colour (20, 110, 240) is near,
// but (0, 122, 230) is not, as blue differs by 25.
bool near(Rgb c, int r, int g, int b) {
    return std::abs(c.r - r) <= kTolerance && std::abs(c.g - g) <= kTolerance && std::abs(c.b - b) <= kTolerance;
}

// The pixel bounds of a window rectangle in a frame scaled by `scale`, inset by `inset` pixels.
struct PixelRect {
    int x0, y0, x1, y1;  // x1, y1 exclusive
};
// Rounds inwards so that only pixels wholly inside the rectangle remain, then trims the inset,
// which keeps blurred edges out. Origin (24, 412) and size 342 x 50 at scale 2 with inset 4 give x
// from 52 to 728 and y from 828 to 920.
PixelRect toPixels(const Rect& r, double scale, int inset, const TrackFrameReader::Frame& f) {
    PixelRect p{static_cast<int>(std::ceil(r.origin.x * scale)) + inset,
                static_cast<int>(std::ceil(r.origin.y * scale)) + inset,
                static_cast<int>(std::floor((r.origin.x + r.size.width) * scale)) - inset,
                static_cast<int>(std::floor((r.origin.y + r.size.height) * scale)) - inset};
    // Clipping keeps pixel() inside the frame. A rectangle outside the frame or smaller than its
    // insets ends up empty, and loops over it run zero times.
    p.x0 = std::max(p.x0, 0), p.y0 = std::max(p.y0, 0);
    p.x1 = std::min(p.x1, f.width), p.y1 = std::min(p.y1, f.height);
    return p;
}

}  // namespace

MaskingReport checkMaskedVideos(const std::vector<fs::path>& videos, double windowWidth,
                                const std::vector<Rect>& sensitive, const Rect& indicator) {
    MaskingReport report;
    const Color mask = tovik::TovikRecorder::maskColor();
    // The colour's components run from 0 to 1 and are rounded to the byte values found in a frame.
    const int mr = static_cast<int>(std::lround(mask.red * 255)), mg = static_cast<int>(std::lround(mask.green * 255)),
              mb = static_cast<int>(std::lround(mask.blue * 255));
    for (const auto& path : videos) {
        auto asset = Asset::assetWithURL(path, true);
        // Files that can't be read, have no video track or give no reader are skipped and don't
        // count in the report's videos.
        if (!asset || !asset->isReadable()) continue;
        auto tracks = asset->tracksWithMediaType(MediaType::Video);
        if (tracks.empty()) continue;
        auto reader = TrackFrameReader::open(*tracks.front());
        if (!reader) continue;
        ++report.videos;
        // Every frame once: step through the track in 5 ms steps and take each new frame.
        const std::int64_t durationMs = static_cast<std::int64_t>(asset->duration().seconds() * 1000) + 1;
        std::optional<MediaTime> last;
        // The duration was cut to whole milliseconds and raised by one, so 1.2346 s gives 1235 and
        // the end is still reached.
        for (std::int64_t t = 0; t <= durationMs; t += 5) {
            const auto* frame = reader->frameAt(MediaTime::make(t, 1000));
            // Neighbouring steps often return the same frame: at 30 frames a second one lasts
            // about 33 ms, or six to seven steps. Comparing presentation times counts it once.
            if (!frame || (last && frame->presentationTime == *last)) continue;
            last = frame->presentationTime;
            ++report.frames;
            // One factor serves both axes, so the video must keep the window's proportions. A
            // frame 780 pixels wide over 390 points gives 2.
            const double scale = frame->width / windowWidth;
            // The sign-in screen is on screen when the left part of its button shows the accent colour.
            const PixelRect button = toPixels(indicator, scale, 4, *frame);
            // Every third pixel is sampled in both directions, across at most 40 pixels from the
            // left edge. For the example rectangle above this is 14 columns by 31 rows, 434
            // samples.
            int accent = 0, looked = 0;
            for (int y = button.y0; y < button.y1; y += 3)
                for (int x = button.x0; x < std::min(button.x1, button.x0 + 40); x += 3, ++looked)
                    if (near(pixel(*frame, x, y), kAccent[0], kAccent[1], kAccent[2])) ++accent;
            // Integer arithmetic for "at least nine tenths": of 434 samples, 391 must be the
            // accent colour. With no samples the frame is taken as not showing the screen.
            if (looked == 0 || accent * 10 < looked * 9) continue;
            ++report.signInFrames;
            // One flag covers all rectangles. The first wrong pixel ends the search, so a frame
            // prints one line and is counted once.
            bool unmasked = false;
            for (const Rect& r : sensitive) {
                const PixelRect p = toPixels(r, scale, 2, *frame);
                for (int y = p.y0; y < p.y1 && !unmasked; ++y)
                    for (int x = p.x0; x < p.x1 && !unmasked; ++x)
                        if (!near(pixel(*frame, x, y), mr, mg, mb)) {
                            unmasked = true;
                            const Rgb c = pixel(*frame, x, y);
                            std::printf("[demo]   frame at %.3f s of %s: pixel (%d, %d) is (%d, %d, %d), not the mask\n",
                                        frame->presentationTime.seconds(), path.filename().c_str(), x, y, c.r, c.g, c.b);
                        }
            }
            if (unmasked) ++report.unmaskedFrames;
        }
    }
    return report;
}

MaskingReport reportMasking(DemoServices& services, SignInViewController& signIn) {
    auto mp4sIn = [](const fs::path& folder) {
        // The error code keeps a missing folder from throwing; it simply yields an empty list.
        // Sorting makes the order independent of the file system.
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

    auto window = signIn.view()->window();
    // A frame is expressed in the superview's coordinates, so the conversion starts from the
    // superview, not from the view itself.
    auto inWindow = [&](const std::shared_ptr<View>& v) {
        return v->superview() ? v->superview()->convertRectToView(v->frame(), window.get()) : v->frame();
    };
    // 390 points is the fallback width when the screen is no longer in a window.
    const double windowWidth = window ? window->bounds().size.width : 390;
    const MaskingReport report =
        checkMaskedVideos(videos, windowWidth,
                          {inWindow(signIn.passwordField), inWindow(signIn.cardField), inWindow(signIn.memberLabel)},
                          inWindow(signIn.signInButton));
    // Masked frames are found by subtraction: 40 sign-in frames with 2 unmasked print as 38,
    // followed by "NOT in 2".
    std::cout << "masking: " << report.frames << " frames in " << report.videos
              << (uploaded ? " uploaded video(s), " : " video(s) kept on the device, ") << report.signInFrames
              << " show the sign-in screen; in " << (report.signInFrames - report.unmaskedFrames)
              << " of them the password, card and member-number rectangles (inset 2 px) are entirely the mask colour"
              << (report.unmaskedFrames ? ", NOT in " + std::to_string(report.unmaskedFrames) : std::string()) << "\n";
    std::cout.flush();
    return report;
}

}  // namespace demo
