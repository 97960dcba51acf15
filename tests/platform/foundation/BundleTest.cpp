/*
 * Checks bundle lookup on real folders: which paths open as a bundle, which resources a bundle
 * hands out, and how its info values are read and changed. Folder layouts are built in a temporary
 * container, so lookups run against the file system. The main bundle and the library resource path
 * are process-wide, so the tests that change them put them back or clear them before ending.
 */
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

#include <fstream>

#include "TemporaryContainer.h"

namespace tovik::platform {
namespace {

namespace fs = std::filesystem;

TEST(BundleTest, ResourcesAreFoundOnlyInsideTheBundle) {
    testing::TemporaryContainer container;
    auto root = container.root() / "Res.bundle";
    fs::create_directories(root / "Sub.bundle");
    std::ofstream(root / "Sub.bundle" / "host.der") << "der";
    // This file really exists next to the bundle, so the refusals below come from the containment
    // rule and not from a missing file.
    std::ofstream(container.root() / "secret.der") << "outside";
    std::ofstream(root / "Info.json") << R"({"CFBundleIdentifier": "com.example.res"})";

    EXPECT_FALSE(Bundle::bundleWithPath(root / "Info.json"));  // not a folder
    EXPECT_FALSE(Bundle::bundleWithPath(root / "missing"));
    auto bundle = Bundle::bundleWithPath(root);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->bundleIdentifier(), "com.example.res");
    EXPECT_EQ(bundle->pathForResource("Sub", "bundle"), root / "Sub.bundle");
    // A path returned by one bundle can be opened as a bundle in turn, which is how nested
    // resources are reached.
    auto sub = Bundle::bundleWithPath(*bundle->pathForResource("Sub", "bundle"));
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->pathForResource("host", "der"), root / "Sub.bundle" / "host.der");
    EXPECT_FALSE(sub->pathForResource("missing", "der"));
    // Joined to the bundle folder, the first name climbs to the file outside. The second is
    // absolute, and joining an absolute path with the filesystem library discards the folder
    // before it, so it needs refusing as well.
    EXPECT_FALSE(bundle->pathForResource("../secret", "der"));
    EXPECT_FALSE(bundle->pathForResource((container.root() / "secret").string(), "der"));
}

TEST(BundleTest, MainBundleInfoIsSettable) {
    auto main = Bundle::mainBundle();
    ASSERT_EQ(main, Bundle::mainBundle());
    // The value is saved because the main bundle is one shared object, as the check above shows,
    // and later tests would see the change.
    auto saved = main->objectForInfoDictionaryKey("CFBundleShortVersionString");
    main->setInfoValue("CFBundleShortVersionString", "2.3");
    EXPECT_EQ(main->objectForInfoDictionaryKey("CFBundleShortVersionString"), nlohmann::json("2.3"));
    main->setInfoValue("CFBundleShortVersionString", nullptr);
    EXPECT_FALSE(main->objectForInfoDictionaryKey("CFBundleShortVersionString"));
    // A null value removes the key, as the step before shows. Falling back to null when nothing
    // was saved therefore restores the absence of the key too.
    main->setInfoValue("CFBundleShortVersionString", saved.value_or(nullptr));
    EXPECT_TRUE(main->bundleIdentifier());
}

TEST(BundleTest, LibraryBundleFollowsTheResourcePath) {
    testing::TemporaryContainer container;
    fs::create_directories(container.root() / "resources" / "TovikSDKSSLCertificate.bundle");
    Bundle::setLibraryResourcePath(container.root() / "resources");
    auto library = Bundle::libraryBundle();
    EXPECT_EQ(library->resourcePath(), container.root() / "resources");
    EXPECT_TRUE(library->pathForResource("TovikSDKSSLCertificate", "bundle"));
    // An empty path drops the override. The library bundle is fetched again afterwards because the
    // earlier pointer was obtained under the old setting.
    Bundle::setLibraryResourcePath({});
    EXPECT_NE(Bundle::libraryBundle()->resourcePath(), container.root() / "resources");
}

}  // namespace
}  // namespace tovik::platform
