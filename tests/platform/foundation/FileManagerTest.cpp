/*
 * Exercises file operations on a real temporary folder, with the stress on what survives a
 * failure: existing destinations, old contents and items behind links. Each test gets a fresh work
 * folder from the fixture and sets up files with plain streams, so the file manager is not used to
 * prepare its own test data. Results are read back through the manager, and directory listings
 * reveal leftover temporaries. Two tests change process limits or folder permissions and undo this
 * before checking the results.
 */
#include "platform/foundation/FileManager.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "TemporaryContainer.h"

namespace tovik::platform {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
    auto bytes = FileManager::defaultManager().contentsAtPath(p);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
}

// The stream is a temporary, so it is flushed and closed by the end of the statement and the
// content is on file when the next line runs. Failures are not reported.
void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

class FileManagerTest : public ::testing::Test {
protected:
    testing::TemporaryContainer container;
    FileManager& fm = FileManager::defaultManager();
    // Built from container, so it has to stay declared after it: members are initialised in
    // declaration order.
    fs::path dir = container.root() / "work";
    void SetUp() override { ASSERT_TRUE(fm.createDirectory(dir, true)); }
};

TEST_F(FileManagerTest, MoveNeverOverwritesAnExistingDestination) {
    write(dir / "a", "source");
    write(dir / "b", "destination");
    fs::create_directory(dir / "folderA");
    fs::create_directory(dir / "folderB");
    write(dir / "folderB" / "keep", "kept");

    // A plain POSIX rename silently replaces an existing file, so this refusal has to come from
    // the file manager. Both files are read afterwards to show that neither side was touched.
    EXPECT_FALSE(fm.moveItem(dir / "a", dir / "b"));
    EXPECT_EQ(read(dir / "b"), "destination");
    EXPECT_EQ(read(dir / "a"), "source");

    EXPECT_FALSE(fm.moveItem(dir / "folderA", dir / "folderB"));  // even an empty folder onto a full one
    EXPECT_EQ(read(dir / "folderB" / "keep"), "kept");
    EXPECT_FALSE(fm.moveItem(dir / "a", dir / "folderB"));
    EXPECT_FALSE(fm.moveItem(dir / "missing", dir / "new"));

    EXPECT_TRUE(fm.moveItem(dir / "a", dir / "c"));
    EXPECT_EQ(read(dir / "c"), "source");
    EXPECT_FALSE(fm.fileExists(dir / "a"));
    EXPECT_TRUE(fm.moveItem(dir / "folderB", dir / "folderC"));
    EXPECT_EQ(read(dir / "folderC" / "keep"), "kept");
}

TEST_F(FileManagerTest, AtomicWriteReplacesContentAndLeavesNoTemporary) {
    auto target = dir / "record";
    ASSERT_TRUE(fm.writeAtomically(target, std::string("first")));
    ASSERT_TRUE(fm.writeAtomically(target, std::vector<std::uint8_t>{'s', 'e', 'c', 'o', 'n', 'd'}));
    EXPECT_EQ(read(target), "second");
    // The listing holds the record alone, so neither of the two writes left a helper file behind.
    EXPECT_EQ(fm.contentsOfDirectory(dir), std::vector<std::string>{"record"});
}

TEST_F(FileManagerTest, FailedAtomicWriteKeepsTheOldContent) {
    // A write that runs out of room half way (the file size limit stands in for a full disk), and a
    // rename that cannot happen (a folder is in the way): the old item stays, no temporary is left.
    auto target = dir / "record";
    write(target, "old content");
    fs::create_directory(dir / "folder");
    write(dir / "folder" / "inside", "x");

    struct sigaction ignore {}, previous{};
    // Writing past the size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write call fails with an error instead, which is the path under test.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without privileges. The 100000 bytes written below pass 4096 and fail part
    // way.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    bool bigWrite = fm.writeAtomically(target, std::string(100000, 'n'));
    // The limit covers the whole process, so it is lifted before any check can write output. It
    // also goes before the signal handler is restored, so no write can meet the small limit with
    // the default action in place.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_FALSE(bigWrite);
    EXPECT_EQ(read(target), "old content");
    EXPECT_FALSE(fm.writeAtomically(dir / "folder", std::string("new")));
    EXPECT_EQ(read(dir / "folder" / "inside"), "x");
    EXPECT_FALSE(fm.writeAtomically(dir / "no-such-folder" / "file", std::string("new")));
    EXPECT_EQ(fm.contentsOfDirectory(dir), (std::vector<std::string>{"folder", "record"}));
}

TEST_F(FileManagerTest, AtomicWriteIntoAReadOnlyFolderFails) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    auto target = dir / "record";
    write(target, "old content");
    // The folder can be listed and entered, but entries cannot be added, renamed or removed. The
    // record itself stays writable, so writing in place would succeed; an atomic replacement needs
    // to change the folder and has to fail.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(fm.writeAtomically(target, std::string("new")));
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(read(target), "old content");
    EXPECT_EQ(fm.contentsOfDirectory(dir), std::vector<std::string>{"record"});
}

// The tree holds a link to a folder, a link to a file and a dangling link. Removal must delete the
// links themselves: descending through the first would destroy the files outside, and resolving
// the last would fail on a missing target.
TEST_F(FileManagerTest, RecursiveRemovalNeverFollowsLinksOutOfTheTree) {
    auto outside = container.root() / "outside";
    fs::create_directories(outside / "sub");
    write(outside / "precious", "keep");
    write(outside / "sub" / "precious", "keep");

    auto tree = dir / "tree";
    fs::create_directories(tree / "a" / "b");
    write(tree / "a" / "b" / "file", "x");
    fs::create_directory_symlink(outside, tree / "a" / "linkToFolder");
    fs::create_symlink(outside / "precious", tree / "linkToFile");
    fs::create_symlink(container.root() / "dangling", tree / "a" / "b" / "dangling");

    EXPECT_TRUE(fm.removeItem(tree));
    // Attributes are read without following links, so an empty result means that nothing at all is
    // left at this path.
    EXPECT_FALSE(fm.attributesOfItem(tree));
    EXPECT_EQ(read(outside / "precious"), "keep");
    EXPECT_EQ(read(outside / "sub" / "precious"), "keep");

    // A link given directly is removed itself.
    fs::create_directory_symlink(outside, dir / "link");
    EXPECT_TRUE(fm.removeItem(dir / "link"));
    EXPECT_TRUE(fm.fileExists(outside / "sub"));
    EXPECT_FALSE(fm.removeItem(dir / "missing"));
}

TEST_F(FileManagerTest, ListingAndAttributesDescribeItemsNotLinkTargets) {
    write(dir / "b", "12345");
    write(dir / "a", "");
    fs::create_directory(dir / "c");
    fs::create_directory_symlink(dir / "c", dir / "d");
    EXPECT_EQ(fm.contentsOfDirectory(dir), (std::vector<std::string>{"a", "b", "c", "d"}));
    // Listing a file or a missing path gives an empty list, the same as an empty folder, so
    // callers that need to tell these apart must check separately.
    EXPECT_TRUE(fm.contentsOfDirectory(dir / "b").empty());
    EXPECT_TRUE(fm.contentsOfDirectory(dir / "missing").empty());

    auto file = fm.attributesOfItem(dir / "b");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size, 5u);
    EXPECT_FALSE(file->isDirectory);
    // The bound fixes the unit: a present-day time in milliseconds since 1970 passes it, while one
    // in seconds would be about a thousand times too small.
    EXPECT_GT(file->modificationDateMs, 1.5e12);
    auto link = fm.attributesOfItem(dir / "d");
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->isSymlink);
    EXPECT_FALSE(link->isDirectory);

    bool isDirectory = false;
    EXPECT_TRUE(fm.fileExists(dir / "d", &isDirectory));  // existence follows the link
    EXPECT_TRUE(isDirectory);
    // The flag decides two cases: with false, an existing folder or a missing parent is a failure;
    // with true, an existing folder counts as success.
    EXPECT_FALSE(fm.createDirectory(dir / "c", false));
    EXPECT_TRUE(fm.createDirectory(dir / "c", true));
    EXPECT_FALSE(fm.createDirectory(dir / "x" / "y", false));
    EXPECT_FALSE(fm.contentsAtPath(dir / "c"));
}

}  // namespace
}  // namespace tovik::platform
