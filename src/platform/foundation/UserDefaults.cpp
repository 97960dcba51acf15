#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/foundation/AppContainer.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/JSONSerialization.h"
#include "platform/logging/Log.h"

namespace tovik::platform {

namespace {
constexpr const char* kFileName = "standard.json";

std::string lower(std::string s) {
    // The unsigned char parameter matters: tolower is undefined for negative char values, which
    // UTF-8 bytes can produce.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
}  // namespace

UserDefaults& UserDefaults::standard() {
    // Never destroyed: background threads may still read or write defaults while the process exits.
    // Pending changes are written when the process ends normally.
    static UserDefaults* instance = [] {
        auto* d = new UserDefaults();
        std::atexit([] {
            // Only the store already loaded: the container's own statics may be gone by now.
            UserDefaults& self = standard();
            std::lock_guard<std::mutex> lock(self.mutex_);
            if (self.loaded_ && self.dirty_) self.flushLocked();
        });
        return d;
    }();
    return *instance;
}

UserDefaults::~UserDefaults() = default;

std::filesystem::path UserDefaults::standardFilePath() { return AppContainer::preferences() / kFileName; }

void UserDefaults::resetStandardForRelaunch() {
    UserDefaults& d = standard();
    std::lock_guard<std::mutex> lock(d.mutex_);
    if (d.loaded_ && d.dirty_) d.flushLocked();
    d.values_ = nlohmann::json::object();
    // Forces the next access to read the file again, even if the container's generation is
    // unchanged.
    d.loaded_ = false;
    d.dirty_ = false;
}

void UserDefaults::ensureCurrentLocked() {
    std::uint64_t generation = AppContainer::generation();
    if (loaded_ && generation == generation_) return;
    // Must run before path_ is replaced below. If generation 3 is loaded and the container is now
    // at 4, the changes go to the path of 3, and then the file of 4 is loaded.
    if (loaded_ && dirty_) flushLocked();  // pending changes belong to the old container
    generation_ = generation;
    path_ = standardFilePath();
    loadLocked();
}

void UserDefaults::loadLocked() {
    values_ = nlohmann::json::object();
    dirty_ = false;
    loaded_ = true;
    // A kill during a write leaves its temporary file beside the store; nothing else removes it. Every
    // write of this process runs under the same lock, so none is under way now.
    FileManager::defaultManager().removeStaleTemporaryFiles(path_);
    auto bytes = FileManager::defaultManager().contentsAtPath(path_);
    if (!bytes || bytes->empty()) return;
    auto parsed = JSONSerialization::JSONObjectWithData(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (parsed && parsed->is_object()) {
        values_ = std::move(*parsed);
    } else {
        // An unreadable store starts empty, as a fresh install would; the file is replaced at the next write.
        Log::logger()->warn("user defaults: ignoring unreadable store {}", path_.string());
    }
}

bool UserDefaults::flushLocked() {
    if (path_.empty()) return false;
    // Compact output; invalid UTF-8 in a string is replaced rather than making dump throw.
    std::string text = values_.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // A failed write leaves dirty_ set, so the next flush tries again.
    if (!FileManager::defaultManager().writeAtomically(path_, text)) return false;
    dirty_ = false;
    return true;
}

std::optional<nlohmann::json> UserDefaults::objectForKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    ensureCurrentLocked();
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    // Returns a copy, which stays valid after the lock is released and later writes change the
    // store.
    return *it;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) {
    auto value = objectForKey(key);
    if (!value) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    // Numbers are given as their JSON text, 42 as "42"; booleans, arrays and objects count as
    // absent.
    if (value->is_number()) return value->dump();
    return std::nullopt;
}

bool UserDefaults::boolForKey(const std::string& key) {
    auto value = objectForKey(key);
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number_integer()) return value->get<std::int64_t>() != 0;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>() != 0;
    if (value->is_number_float()) return value->get<double>() != 0.0;
    if (value->is_string()) {
        std::string s = lower(value->get<std::string>());
        // Other strings are judged by their leading number: "1" and "12abc" give true, "0" gives
        // false, and "no" makes stoll throw, which also gives false.
        if (s == "yes" || s == "true" || s == "y" || s == "t") return true;
        try {
            std::size_t used = 0;
            long long n = std::stoll(s, &used);
            return n != 0;
        } catch (...) {
            return false;
        }
    }
    return false;
}

void UserDefaults::setObject(const std::string& key, nlohmann::json value) {
    // Handled before locking, because removeObjectForKey takes the same non-recursive mutex and
    // would deadlock.
    if (value.is_null()) {
        removeObjectForKey(key);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ensureCurrentLocked();
    values_[key] = std::move(value);
    dirty_ = true;
}

void UserDefaults::setString(const std::string& key, const std::string& value) { setObject(key, value); }
void UserDefaults::setBool(const std::string& key, bool value) { setObject(key, value); }

void UserDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    ensureCurrentLocked();
    // Removing an absent key leaves dirty_ alone, so it causes no write.
    if (values_.erase(key) > 0) dirty_ = true;
}

bool UserDefaults::synchronize() {
    std::lock_guard<std::mutex> lock(mutex_);
    ensureCurrentLocked();
    // With nothing pending, this succeeds without touching the file.
    if (!dirty_) return true;
    return flushLocked();
}

nlohmann::json UserDefaults::dictionaryRepresentation() {
    std::lock_guard<std::mutex> lock(mutex_);
    ensureCurrentLocked();
    return values_;
}

}  // namespace tovik::platform
