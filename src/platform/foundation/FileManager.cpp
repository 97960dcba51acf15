/*
 * Wraps POSIX and std::filesystem calls so that a failed operation comes back as false, nullopt or
 * an empty list. Moves first try a rename that refuses to replace; they fall back to copying and
 * removing across file systems, or to a hard link where such a rename is unsupported. Removal
 * walks open folder descriptors instead of full paths. Atomic writes go through a hidden temporary
 * file beside the destination, and the stale-file cleanup finds leftovers by the same name
 * pattern, so those two must change together.
 */
#include "platform/foundation/FileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace tovik::platform {

namespace fs = std::filesystem;

namespace {

// Removes `name` inside the folder open as `dirFd`, descending into folders without following links.
// Folders are opened with O_NOFOLLOW relative to their parent's descriptor, so swapping a folder for a
// link while the walk runs cannot lead it outside the tree.
bool removeAt(int dirFd, const char* name) {
    struct stat st;
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // A link to a folder also ends here, because fstatat described the link itself.
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(dirFd, name, 0) == 0;

    int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    // The names are gathered first, so that no entry is deleted while readdir is still walking the
    // folder.
    std::vector<std::string> children;
    while (struct dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        children.emplace_back(entry->d_name);
    }
    // The recursive call stands before "&& ok", so one failure does not keep the remaining
    // siblings from being removed.
    for (const auto& child : children) ok = removeAt(fd, child.c_str()) && ok;
    ::closedir(dir);  // closes fd
    return ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 && ok;
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        // write may take fewer bytes than asked: with 10 bytes to go and a result of 4, the next
        // pass starts 4 bytes further on with 6 left.
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Syncs the folder itself, so that a rename inside it reaches the disk too. Failures are not
// reported, and an empty path stands for the current folder.
void syncFolder(const fs::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Uses lstat, so a dangling link counts as an item that occupies the name.
bool itemExists(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

}  // namespace

FileManager& FileManager::defaultManager() {
    static FileManager manager;
    return manager;
}

bool FileManager::fileExists(const fs::path& path, bool* isDirectory) const {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    // Written only on success; after a false result the caller's variable is unchanged.
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

bool FileManager::createDirectory(const fs::path& path, bool withIntermediates) const {
    if (path.empty()) return false;
    std::error_code ec;
    if (withIntermediates) {
        // The call's own result is ignored because it is false when the folder already existed.
        // Success is judged by the error code and by what now stands at the path.
        fs::create_directories(path, ec);
        return !ec && fs::is_directory(path, ec);
    }
    return ::mkdir(path.c_str(), 0755) == 0;
}

bool FileManager::moveItem(const fs::path& from, const fs::path& to) const {
    if (from.empty() || to.empty()) return false;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Saved at once, since the calls made below may change errno.
    int err = errno;
    if (err == EXDEV) {
        // Another file system: copy (never over an existing item), then remove the source.
        if (!copyItem(from, to)) return false;
        if (!removeItem(from)) {
            removeItem(to);
            return false;
        }
        return true;
    }
    // EEXIST (the destination is there), ENOENT and the like are final. EINVAL/ENOSYS: the file system
    // cannot rename without replacing; a hard link fails when `to` exists, which gives the same
    // guarantee for files.
    if (err != EINVAL && err != ENOSYS) return false;
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        if (::link(from.c_str(), to.c_str()) != 0) return false;
        // If the old name cannot be removed, the new one is dropped again, so the file does not
        // end up under two names.
        if (::unlink(from.c_str()) != 0) {
            ::unlink(to.c_str());
            return false;
        }
        return true;
    }
    // A folder: no link is possible; refuse when the destination is there, then rename.
    if (itemExists(to)) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool FileManager::copyItem(const fs::path& from, const fs::path& to) const {
    if (from.empty() || to.empty() || itemExists(to)) return false;
    std::error_code ec;
    // symlink_status does not follow links, so a link to a folder is copied as a link and not as a
    // tree.
    auto status = fs::symlink_status(from, ec);
    if (ec) return false;
    if (fs::is_symlink(status)) {
        fs::copy_symlink(from, to, ec);
    } else if (fs::is_directory(status)) {
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    } else {
        fs::copy_file(from, to, fs::copy_options::none, ec);
    }
    if (ec) {
        removeItem(to);
        return false;
    }
    return true;
}

bool FileManager::removeItem(const fs::path& path) const {
    if (path.empty()) return false;
    fs::path parent = path.parent_path();
    fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..") {
        // "dir/" or "dir/.": remove the folder itself.
        fs::path normal = path.lexically_normal();
        // "a/b/." normalises to "a/b/", which has no filename; its parent_path is "a/b", so the
        // parent becomes "a" and the name "b".
        if (normal.has_filename() == false) normal = normal.parent_path();
        // A path such as "a/.." normalises to ".", which is not an entry that can be removed by
        // name from a parent folder.
        if (normal.empty() || normal.filename() == "." || normal.filename() == "..") return false;
        parent = normal.parent_path();
        name = normal.filename();
    }
    // Links in the parent part of the path are followed here; from the named item downwards none
    // is.
    int dirFd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return false;
    bool ok = removeAt(dirFd, name.c_str());
    ::close(dirFd);
    return ok;
}

std::vector<std::string> FileManager::contentsOfDirectory(const fs::path& path) const {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(path, fs::directory_options::none, ec);
    if (ec) return names;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        // An error part way ends the scan, and the names read so far are still returned.
        if (ec) break;
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<FileAttributes> FileManager::attributesOfItem(const fs::path& path) const {
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
    FileAttributes a;
    a.size = static_cast<std::uint64_t>(st.st_size);
    // Seconds and nanoseconds are joined as milliseconds: 1 s and 500000000 ns give 1500.0.
    a.modificationDateMs = static_cast<double>(st.st_mtim.tv_sec) * 1000.0 +
                           static_cast<double>(st.st_mtim.tv_nsec) / 1e6;
    a.isDirectory = S_ISDIR(st.st_mode);
    a.isSymlink = S_ISLNK(st.st_mode);
    return a;
}

namespace {
// The name writeAtomically gives its temporary file: "." + name + ".tmp-" + six random characters.
std::string temporaryPrefix(const fs::path& path) { return "." + path.filename().string() + ".tmp-"; }
}  // namespace

std::size_t FileManager::removeStaleTemporaryFiles(const fs::path& path) const {
    if (path.empty() || !path.has_filename()) return 0;
    const std::string prefix = temporaryPrefix(path);
    std::size_t removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The length must match as well as the prefix. For "a.json" the prefix ".a.json.tmp-" has
        // 12 characters, so only names of 18 characters qualify.
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        std::error_code statusError;
        if (!fs::is_regular_file(it->symlink_status(statusError)) || statusError) continue;
        std::error_code removeError;
        if (fs::remove(it->path(), removeError)) ++removed;
    }
    return removed;
}

bool FileManager::writeAtomically(const fs::path& path, std::string_view bytes) const {
    if (path.empty() || !path.has_filename()) return false;
    fs::path folder = path.parent_path();
    // The temporary file sits in the destination's folder because rename works only within one
    // file system.
    std::string pattern = (folder / (temporaryPrefix(path) + "XXXXXX")).string();
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = writeAll(fd, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // The content must reach the disk before the rename; otherwise a crash could leave the final
    // name on incomplete data.
    ok = ok && ::fsync(fd) == 0;
    // close stands before "&& ok" so that the descriptor is released after a failed write too, and
    // an error it reports counts as a failed write.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(pattern.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(pattern.c_str());
        return false;
    }
    syncFolder(folder);
    return true;
}

bool FileManager::writeAtomically(const fs::path& path, const std::vector<std::uint8_t>& bytes) const {
    return writeAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<std::uint8_t>> FileManager::contentsAtPath(const fs::path& path) const {
    if (path.empty()) return std::nullopt;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    // Opening a folder read-only succeeds, so folders have to be turned away here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::uint8_t> data;
    // The size only reserves room. The loop reads until end of file, so a file that grows
    // meanwhile is still read to its end.
    data.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        data.insert(data.end(), buffer, buffer + n);
    }
    ::close(fd);
    return data;
}

}  // namespace tovik::platform
