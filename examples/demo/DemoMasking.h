#pragma once
// The demo's check of its own video, which fails closed: every frame of every uploaded video is
// placed by the number the demo's window stamped on it (DemoFrameProbe.h), and in every frame each
// sensitive field of the screen then on show (the sign-in screen's user name, password, card and
// member number, the feedback form's e-mail address) must be the mask colour throughout, inset by
// 2 pixels, wherever no opaque view was drawn over it. A frame whose stamp cannot be read, whose
// number was never stamped or whose shape does not match the window's is a failure, not a skip; so
// is a video that cannot be read, no video at all, or a sensitive field that no frame showed.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "DemoFrameProbe.h"

namespace demo {

class DemoServices;

struct MaskingReport {
    int videos = 0;            // videos looked at
    int unreadableVideos = 0;  // of them, files with no readable video track
    int frames = 0;            // decoded frames
    int unplacedFrames = 0;    // frames the check could not place
    int framesWithFields = 0;  // placed frames in which a sensitive field shows
    std::map<std::string, int> checksByField;  // frames in which each field was checked, 0 for none
    int unmaskedFrames = 0;    // placed frames with a pixel of a sensitive field not masked
    int unmaskedChecks = 0;    // (frame, field) pairs with such a pixel
    // Also fails when a sensitive field was never checked: a check that looked at nothing proves nothing.
    bool passed() const {
        if (videos == 0 || unreadableVideos > 0 || frames == 0 || unplacedFrames > 0 || unmaskedFrames > 0) return false;
        if (checksByField.empty()) return false;
        for (const auto& [name, count] : checksByField)
            if (count == 0) return false;
        return true;
    }
};

// Checks the MP4 files the replay service stored for this run (or, when none arrived, those the
// device still holds) against what `window` stamped, and prints the outcome.
MaskingReport reportMasking(DemoServices& services, const FrameProbeWindow& window);

// The check over `videos`, with the placements the window noted under each stamp number.
MaskingReport checkMaskedVideos(const std::vector<std::filesystem::path>& videos,
                                const std::map<std::uint32_t, FramePlacement>& placements);

}  // namespace demo
