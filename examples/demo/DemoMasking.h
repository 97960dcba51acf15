#pragma once
// The demo's check of its own video: every frame of the uploaded videos that shows the sign-in screen
// must have the sensitive views' rectangles (the password field, the card field, the member number),
// inset by 2 pixels, in the mask colour throughout. Prints the frames looked at, those that show the
// sign-in screen, and any frame in which a pixel of such a rectangle is not masked.
#include <filesystem>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace demo {

class DemoServices;
class SignInViewController;

struct MaskingReport {
    int videos = 0;
    int frames = 0;          // decoded frames looked at
    int signInFrames = 0;    // of them, frames showing the sign-in screen: the frames checked
    int unmaskedFrames = 0;  // checked frames with a pixel of a sensitive rectangle not masked
};

// Checks the MP4 files the replay service stored for this run and prints the outcome.
MaskingReport reportMasking(DemoServices& services, SignInViewController& signIn);

// The check over `videos`. Rectangles are in window points of a portrait window `windowWidth` points
// wide (the video is scaled from it); `indicator` shows the sign-in button's colour exactly when the
// sign-in screen is on screen.
MaskingReport checkMaskedVideos(const std::vector<std::filesystem::path>& videos, double windowWidth,
                                const std::vector<tovik::platform::Rect>& sensitive,
                                const tovik::platform::Rect& indicator);

}  // namespace demo
