#pragma once
// How a composition's video is rendered: one output frame every `frameDuration`, each `renderSize`
// pixels on a black background, drawn by the instruction whose time range covers the frame's time.
#include "TovikSDK/TovikExport.h"
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/media/MediaTime.h"
#include "platform/media/VideoCompositionInstruction.h"

namespace tovik::platform {

struct TOVIK_EXPORT VideoComposition {
    std::vector<VideoCompositionInstruction> instructions;
    MediaTime frameDuration = MediaTime::invalid();
    Size renderSize;

    // The instruction covering `time`, or null.
    const VideoCompositionInstruction* instructionAtTime(MediaTime time) const {
        for (const auto& i : instructions)
            if (i.timeRange.containsTime(time)) return &i;
        return nullptr;
    }
};

}  // namespace tovik::platform
