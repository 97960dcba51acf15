/*
 * Creates a uniquely named directory under the system temp path, makes it the app container root,
 * and deletes it on destruction.
 */
#pragma once
// A fresh app container for one test, removed afterwards.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/foundation/AppContainer.h"
#include "platform/foundation/UserDefaults.h"

namespace tovik::platform::testing {

class TemporaryContainer {
public:
    TemporaryContainer() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovik-foundation-test-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        AppContainer::setRoot(root_);
    }
    ~TemporaryContainer() {
        // Resetting first writes pending defaults while the directory still exists; after the
        // removal they would have nowhere to go.
        UserDefaults::resetStandardForRelaunch();
        std::error_code ec;
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(root_, ec);
    }
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

}  // namespace tovik::platform::testing
