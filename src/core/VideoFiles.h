#pragma once
// The rules for the library's video files, shared by the recorder, the stitcher, the session and the
// uploader.
//
// Paths read back from an archive may point anywhere, so every delete driven by a stored path goes
// through isSafeLibraryPath(): the path must lie inside the library's home folder, hold no "..", and
// pass no symbolic link on the way; anything else is logged and left alone.
//
// Held files: the recorder and the stitcher mark the files they still write or read (holdFile /
// releaseFile, counted, any thread); the left-over upload scan never offers a held file.
#include <filesystem>
#include <string>

namespace tovik {

class VideoFiles {
public:
    // The library's home folder for video: Documents/Tovik (not created).
    static std::filesystem::path homeDirectory();
    // A path a delete may act on: strictly inside homeDirectory() once normalised, without a ".."
    // component, and with no symbolic link from the home folder down to the path itself.
    static bool isSafeLibraryPath(const std::filesystem::path& path);
    // A session id usable as a folder name: exactly 32 hexadecimal digits.
    static bool isSessionFolderName(const std::string& name);

    // Files still written or read by the recorder or the stitcher (counted marks; thread-safe).
    static void holdFile(const std::filesystem::path& path);
    static void releaseFile(const std::filesystem::path& path);
    static bool isFileHeld(const std::filesystem::path& path);
    // True when a held file lies at `path` or inside the folder `path`.
    static bool holdsFileUnder(const std::filesystem::path& path);
};

}  // namespace tovik
