/*
 * Gives one test a private temporary directory as the app container's root: the constructor
 * remembers the old root and installs the new one, and the destructor puts the old root back
 * before it deletes the directory.
 */
#pragma once
// A fresh app container for one test (user defaults, Documents), restored afterwards.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/foundation/AppContainer.h"
#include "platform/foundation/UserDefaults.h"

namespace tovik::testsupport {

class TempContainer {
public:
    TempContainer() {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "tovik-config-XXXXXX").string();
        // mkdtemp writes the generated name into the string itself, so the pattern must be a
        // writable buffer. On failure root_ stays empty.
        if (char* made = ::mkdtemp(pattern.data())) root_ = made;
        saved_ = platform::AppContainer::root();
        platform::AppContainer::setRoot(root_);
    }
    ~TempContainer() {
        platform::AppContainer::setRoot(saved_);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempContainer(const TempContainer&) = delete;
    TempContainer& operator=(const TempContainer&) = delete;

    const std::filesystem::path& root() const { return root_; }
    platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

private:
    std::filesystem::path root_;
    std::filesystem::path saved_;
};

}  // namespace tovik::testsupport
