#pragma once
// What to draw during one time range of a video composition: its layers, first on top.
#include "TovikSDK/TovikExport.h"
#include <vector>

#include "platform/media/MediaTimeRange.h"
#include "platform/media/VideoCompositionLayerInstruction.h"

namespace tovik::platform {

struct TOVIK_EXPORT VideoCompositionInstruction {
    MediaTimeRange timeRange;
    std::vector<VideoCompositionLayerInstruction> layerInstructions;
};

}  // namespace tovik::platform
