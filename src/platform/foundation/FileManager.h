#pragma once
// Files and folders. Every operation is non-throwing and reports failure through its result.
//
// - moveItem never overwrites an existing destination (it fails instead), as the platform's move does.
// - removeItem is recursive and never follows a symbolic link: a link is removed, never what it
//   points to.
// - writeAtomically writes a temporary file in the destination's folder, syncs it to disk and renames
//   it over the destination, so a crash leaves either the old or the new content, never a mix.
#include "TovikSDK/TovikExport.h"
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::platform {

struct TOVIK_EXPORT FileAttributes {
    std::uint64_t size = 0;
    double modificationDateMs = 0;  // milliseconds since 1970
    bool isDirectory = false;
    bool isSymlink = false;
};

class TOVIK_EXPORT FileManager {
public:
    static FileManager& defaultManager();

    // Follows symbolic links (a dangling link does not exist).
    bool fileExists(const std::filesystem::path& path, bool* isDirectory = nullptr) const;
    // Without intermediates the parent must exist and `path` must not; with intermediates an existing
    // folder is success.
    bool createDirectory(const std::filesystem::path& path, bool withIntermediates) const;
    // False when `to` exists (it is left untouched) or `from` does not.
    bool moveItem(const std::filesystem::path& from, const std::filesystem::path& to) const;
    // Copies a file or a folder tree (links are copied as links); false when `to` exists.
    bool copyItem(const std::filesystem::path& from, const std::filesystem::path& to) const;
    // Recursive; false when nothing was there or something could not be removed.
    bool removeItem(const std::filesystem::path& path) const;
    // Names of the entries (not paths), sorted; empty when `path` is not a readable folder.
    std::vector<std::string> contentsOfDirectory(const std::filesystem::path& path) const;
    // The item itself (a link is described, not followed).
    std::optional<FileAttributes> attributesOfItem(const std::filesystem::path& path) const;
    bool writeAtomically(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) const;
    bool writeAtomically(const std::filesystem::path& path, std::string_view bytes) const;
    // Removes the temporary files that writeAtomically(path, ...) leaves behind when the process is
    // ended before its rename (regular files only; links are left alone). Answers how many. Only safe
    // while no write of that path is under way.
    std::size_t removeStaleTemporaryFiles(const std::filesystem::path& path) const;
    std::optional<std::vector<std::uint8_t>> contentsAtPath(const std::filesystem::path& path) const;
};

}  // namespace tovik::platform
