#pragma once
// The keyed archive: the project's own self-describing format for records that must survive a
// relaunch. Every object is written with an explicit class tag and string keys; the bytes are CBOR
// (nlohmann-json). Decoding malformed bytes, an unknown class tag or a value of the wrong kind raises a
// platform Exception named kInvalidUnarchiveOperationException: never undefined behaviour.
#include "TovikSDK/TovikExport.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovik::platform {

class KeyedArchiver;
class KeyedUnarchiver;

// An object that can be archived. Its class tag names the decoder registered for it.
class TOVIK_EXPORT Codable {
public:
    virtual ~Codable() = default;
    virtual std::string archiveClassName() const = 0;
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

class TOVIK_EXPORT KeyedArchiver {
public:
    KeyedArchiver();
    ~KeyedArchiver();
    void encodeInt64(const std::string& key, std::int64_t value);
    void encodeUInt64(const std::string& key, std::uint64_t value);
    void encodeDouble(const std::string& key, double value);
    void encodeBool(const std::string& key, bool value);
    void encodeString(const std::string& key, const std::string& value);
    void encodeBytes(const std::string& key, const std::vector<std::uint8_t>& value);
    // A JSON value kept as it is (dictionaries of properties and the like).
    void encodeJson(const std::string& key, const std::string& compactJson);
    // Null objects are written as an explicit null.
    void encodeObject(const std::string& key, const std::shared_ptr<const Codable>& object);
    void encodeObjects(const std::string& key, const std::vector<std::shared_ptr<const Codable>>& objects);

    // Archives `root` (with its class tag) to bytes.
    static std::vector<std::uint8_t> archivedData(const Codable& root);

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

class TOVIK_EXPORT KeyedUnarchiver {
public:
    using Factory = std::function<std::shared_ptr<Codable>(KeyedUnarchiver&)>;
    // Registers the decoder of a class tag (idempotent; the last registration wins).
    static void registerClass(const std::string& className, Factory factory);

    // Decodes an archive; raises on malformed bytes or an unknown tag.
    static std::shared_ptr<Codable> unarchive(const std::vector<std::uint8_t>& data);
    template <class T>
    static std::shared_ptr<T> unarchiveAs(const std::vector<std::uint8_t>& data) {
        return std::dynamic_pointer_cast<T>(unarchive(data));
    }

    bool containsKey(const std::string& key) const;
    // Absent keys give the platform's defaults (0, false, ""); a present value of another kind raises.
    std::int64_t decodeInt64(const std::string& key) const;
    std::uint64_t decodeUInt64(const std::string& key) const;
    double decodeDouble(const std::string& key) const;
    bool decodeBool(const std::string& key) const;
    std::string decodeString(const std::string& key) const;
    std::optional<std::string> decodeOptionalString(const std::string& key) const;
    std::vector<std::uint8_t> decodeBytes(const std::string& key) const;
    std::optional<std::string> decodeJson(const std::string& key) const;
    // Absent or null: nullptr.
    std::shared_ptr<Codable> decodeObject(const std::string& key) const;
    std::vector<std::shared_ptr<Codable>> decodeObjects(const std::string& key) const;
    template <class T>
    std::shared_ptr<T> decodeObjectOfClass(const std::string& key) const {
        return std::dynamic_pointer_cast<T>(decodeObject(key));
    }

    struct Impl;
    explicit KeyedUnarchiver(std::unique_ptr<Impl> impl);
    ~KeyedUnarchiver();

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tovik::platform
