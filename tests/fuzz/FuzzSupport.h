#pragma once
// Shared by the fuzz targets: quiet logging and a private app container, set up once per process.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

#include "platform/foundation/AppContainer.h"
#include "platform/logging/Log.h"

namespace tovik::fuzz {

inline void setUpOnce() {
    static const bool done = [] {
        // Mapping failures log at error level on every input; the fuzzer looks for crashes, not lines.
        platform::Log::logger()->set_level(spdlog::level::off);
        std::string pattern = (std::filesystem::temp_directory_path() / "tovik-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data())) platform::AppContainer::setRoot(pattern);
        return true;
    }();
    (void)done;
}

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace tovik::fuzz
