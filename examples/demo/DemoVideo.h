#pragma once
// The demo's video output: once the journey's session has ended, waits for its recording to be
// stitched and uploaded, prints each video the replay service received (name, duration, frames,
// size, bytes per second) and the frames the recorder dropped, and writes a contact sheet PNG (one
// frame of every second of the stitched video, side by side) into the records folder.
#include <filesystem>

namespace demo {

class DemoServices;

// Answers the number of videos the services received.
int reportVideo(DemoServices& services);

// Writes a contact sheet of `video` to `png`: a frame at 0 s, 1 s, 2 s, ... at half size, side by
// side. False when the video cannot be read.
bool writeContactSheet(const std::filesystem::path& video, const std::filesystem::path& png);

}  // namespace demo
