/*
 * Turns the recorded MP4 files into a printed summary and one picture. reportVideo runs the main
 * run loop until the recorder has let go of its videos and one has arrived, or the time is up,
 * then lists the files and passes the longest to writeContactSheet. That function reads one frame
 * for each started second, halves it into a shared pixel buffer and encodes the buffer as PNG.
 */
#include "DemoVideo.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

#include "DemoServices.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/AppContainer.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/media/Asset.h"
#include "platform/media/TrackFrameReader.h"
#include "recording/TovikRecorder.h"
#include "recording/VideoRecorder.h"

namespace fs = std::filesystem;
using namespace tovik;
using namespace tovik::platform;

namespace demo {

namespace {

// A missing folder gives an empty list. Directory iteration has no defined order, so the paths are
// sorted to keep the listing stable. The extension comparison is case-sensitive, so "a.MP4" is
// left out.
std::vector<fs::path> mp4sIn(const fs::path& folder, bool recursive) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return out;
    auto add = [&](const fs::directory_entry& entry) {
        if (entry.is_regular_file(ec) && entry.path().extension() == ".mp4") out.push_back(entry.path());
    };
    if (recursive) {
        for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) add(entry);
    } else {
        for (const auto& entry : fs::directory_iterator(folder, ec)) add(entry);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

bool writeContactSheet(const fs::path& video, const fs::path& png) {
    auto asset = Asset::assetWithURL(video, true);
    if (!asset || !asset->isReadable()) return false;
    auto tracks = asset->tracksWithMediaType(MediaType::Video);
    if (tracks.empty()) return false;
    auto reader = TrackFrameReader::open(*tracks.front());
    if (!reader) return false;

    const double seconds = asset->duration().seconds();
    // Rounds up, so a partial last second also gets a frame: 3.2 s gives 3 + 1 = 4 frames (at 0,
    // 1, 2 and 3 s), 3.0 s gives 3, and an empty duration still gives 1.
    const int count = std::max(1, static_cast<int>(seconds) + (seconds - static_cast<int>(seconds) > 0 ? 1 : 0));
    const auto size = tracks.front()->naturalSize();
    const int thumbW = static_cast<int>(size.width) / 2, thumbH = static_cast<int>(size.height) / 2;
    constexpr int kGap = 6;
    if (thumbW <= 0 || thumbH <= 0) return false;
    // One gap before each thumbnail and one after the last: 4 thumbnails 195 wide need 4 * 201 + 6
    // = 810 pixels.
    const size_t sheetW = static_cast<size_t>(count * (thumbW + kGap) + kGap);
    const size_t sheetH = static_cast<size_t>(thumbH + 2 * kGap);
    const size_t stride = sheetW * 4;
    std::vector<unsigned char> pixels(stride * sheetH);
    unsigned char* out = pixels.data();
    // A dark background between the frames.
    for (size_t y = 0; y < sheetH; ++y)
        for (size_t x = 0; x < sheetW; ++x) {
            unsigned char* p = out + y * stride + x * 4;
            p[0] = 40, p[1] = 40, p[2] = 40, p[3] = 255;
        }
    for (int i = 0; i < count; ++i) {
        const auto* frame = reader->frameAt(MediaTime::make(i * 1000, 1000));
        // The first time without a frame ends the filling. The slots after it keep the background,
        // and the sheet is still written.
        if (!frame) break;
        const int x0 = kGap + i * (thumbW + kGap);
        // Each output pixel reads source rows 2y and 2y + 1, so the second one must lie inside the
        // frame too. The frame's own size is checked because the thumbnail size came from the
        // track's natural size.
        for (int y = 0; y < thumbH && 2 * y + 1 < frame->height; ++y) {
            for (int x = 0; x < thumbW && 2 * x + 1 < frame->width; ++x) {
                unsigned char* d = out + static_cast<size_t>(y + kGap) * stride + static_cast<size_t>(x0 + x) * 4;
                // Each colour channel is the mean of a 2 by 2 block, rounded down: 10, 20, 30 and
                // 41 add up to 101 and give 25. Output pixel (3, 1) covers source columns 6 and 7
                // of rows 2 and 3.
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx)
                            sum += frame->bgra[static_cast<size_t>(2 * y + dy) * frame->bytesPerRow +
                                               static_cast<size_t>(2 * x + dx) * 4 + c];
                    d[c] = static_cast<unsigned char>(sum / 4);
                }
                d[3] = 255;
            }
        }
    }
    auto sheet = GraphicsContext::createBitmap(pixels.data(), sheetW, sheetH, stride);
    // A failed context or image falls through as null to an empty byte list, so the single check
    // below covers all three steps.
    auto image = sheet ? sheet->makeImage() : nullptr;
    const auto bytes = image ? image->pngData() : std::vector<std::uint8_t>{};
    if (bytes.empty()) return false;
    std::ofstream file(png, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

int reportVideo(DemoServices& services) {
    const fs::path received = services.recordDir() / "replays";
    // The recording was stopped when the session ended; wait for its stitching and upload.
    RunLoop::main().runUntil(
        [&] {
            // All three must hold: recording is off, the recorder holds no more assets, and at
            // least one file has arrived. After 20 s the report goes on with whatever is there.
            return !VideoRecorder::sharedInstance().recording() &&
                   VideoRecorder::sharedInstance().videoAssetsForTesting().empty() && !mp4sIn(received, false).empty();
        },
        20);
    // The wait above is satisfied by the first file, so this leaves a moment for others before the
    // list is taken.
    RunLoop::main().runFor(0.5);

    std::vector<fs::path> videos = mp4sIn(received, false);
    bool local = false;
    if (videos.empty()) {
        // Nothing reached the services: show what the device still holds.
        videos = mp4sIn(AppContainer::documents() / "Tovik", true);
        // Set only when the fallback found something. With no video anywhere, the heading for
        // received videos is printed, followed by "(none)".
        local = !videos.empty();
    }
    std::cout << "\n===== screen video =====\n";
    std::cout << (local ? "videos kept on the device (none received by the services):\n"
                        : "videos received by the replay service:\n");
    fs::path longest;
    double longestSeconds = -1;
    for (const auto& path : videos) {
        auto asset = Asset::assetWithURL(path, true);
        // A file that cannot be opened as an asset is still listed, with 0 s and 0 frames.
        auto tracks = asset ? asset->tracksWithMediaType(MediaType::Video) : std::vector<std::shared_ptr<AssetTrack>>{};
        const double seconds = asset ? asset->duration().seconds() : 0;
        const long long frames = tracks.empty() ? 0 : static_cast<long long>(tracks.front()->frameCount());
        std::error_code ec;
        const auto bytes = fs::file_size(path, ec);
        const double perSecond = seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
        std::printf("  %s: %.2f s, %lld frames, %llu bytes, %.0f bytes/s\n", path.filename().c_str(), seconds, frames,
                    static_cast<unsigned long long>(ec ? 0 : bytes), perSecond);
        // Starting from -1 lets even a video of 0 s be chosen. The strict comparison keeps the
        // first path when two durations are equal.
        if (seconds > longestSeconds) longestSeconds = seconds, longest = path;
    }
    if (videos.empty()) std::cout << "  (none)\n";
    std::cout << "frames dropped by the recorder: " << TovikRecorder::totalDroppedFrameCount() << "\n";
    if (!longest.empty()) {
        const fs::path sheet = services.recordDir() / "contact-sheet.png";
        fs::create_directories(sheet.parent_path());
        if (writeContactSheet(longest, sheet)) std::cout << "contact sheet: " << sheet.string() << "\n";
        else std::cout << "contact sheet: could not read " << longest.string() << "\n";
    }
    std::cout.flush();
    // Videos found only on the device do not count as received, so that case answers 0 although
    // the list is not empty.
    return local ? 0 : static_cast<int>(videos.size());
}

}  // namespace demo
