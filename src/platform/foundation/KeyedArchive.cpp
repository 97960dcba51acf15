/*
 * Turns object graphs into CBOR bytes and back, with nlohmann::json as the form in between. When
 * encoding, each object gets a fresh KeyedArchiver to fill, and the result is wrapped with its
 * class tag. When decoding, the raw bytes are checked without recursion, then parsed, and
 * decodeTagged hands each object's values to the factory registered for its tag; that factory may
 * decode nested objects, which leads back to decodeTagged. A class must therefore be registered
 * before its archives are read. Missing keys decode to defaults, while values of the wrong kind
 * raise.
 */
#include "platform/foundation/KeyedArchive.h"

#include <limits>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/foundation/Exception.h"

// Shape of an archive (CBOR): every object is {"$class": <tag>, "$values": {<key>: <value>, ...}}.
// Values: integers, doubles, booleans and strings as themselves, bytes as CBOR byte strings, JSON
// documents as {"$json": <compact text>}, objects as nested objects (or null), object lists as arrays.

namespace tovik::platform {

using Json = nlohmann::json;

struct KeyedArchiver::Impl {
    Json values = Json::object();
};

namespace {

constexpr const char* kClassKey = "$class";
constexpr const char* kValuesKey = "$values";
constexpr const char* kJsonKey = "$json";
// Deeper graphs are refused on both sides: the CBOR reader and the object decoders recurse, and a
// crafted archive must not be able to exhaust the stack.
constexpr std::size_t kMaxDepth = 200;

[[noreturn]] void fail(const std::string& reason) { Exception::raise(kInvalidUnarchiveOperationException, reason); }

// Checks that `data` holds exactly one well-formed CBOR item nested at most `maxDepth` deep. Walks
// the bytes iteratively so that hostile nesting is rejected before the recursive parser sees it.
bool cborWellFormed(const std::uint8_t* p, std::size_t n, std::size_t maxDepth) {
    struct Frame {
        std::uint64_t remaining;  // items still expected; max() = until a break byte
        int indefiniteStringMajor;  // -1 unless this frame is a chunked string
    };
    // A definite count cannot collide with this marker, because counts are checked against the
    // bytes left before they are pushed.
    constexpr std::uint64_t kUntilBreak = std::numeric_limits<std::uint64_t>::max();
    std::vector<Frame> stack;
    // i never passes n: each advance is checked against n - i first, so that subtraction cannot
    // wrap.
    std::size_t i = 0;
    // Tells the empty stack before the root item from the empty stack after it.
    bool haveRoot = false;

    auto readArgument = [&](int ai, std::uint64_t& value) -> bool {
        if (ai < 24) {
            value = static_cast<std::uint64_t>(ai);
            return true;
        }
        // The values 24 to 27 announce 1, 2, 4 or 8 big-endian bytes. With ai 25 and the bytes
        // 0x01 0x2c, value becomes (1 << 8) | 0x2c = 300.
        int bytes = ai == 24 ? 1 : ai == 25 ? 2 : ai == 26 ? 4 : ai == 27 ? 8 : 0;
        if (bytes == 0 || n - i < static_cast<std::size_t>(bytes)) return false;
        value = 0;
        for (int k = 0; k < bytes; ++k) value = (value << 8) | p[i++];
        return true;
    };

    while (true) {
        // The root must end exactly at the last byte; trailing bytes are refused.
        if (haveRoot && stack.empty()) return i == n;
        if (i >= n) return false;
        std::uint8_t ib = p[i++];
        // The top three bits are the major type and the low five the additional information: 0xa2
        // is major 5, a map, with 2 pairs.
        int major = ib >> 5;
        int ai = ib & 31;

        if (ib == 0xff) {  // break
            if (stack.empty() || stack.back().remaining != kUntilBreak) return false;
            // Falls through to the counting step below, since the container just closed is itself
            // one item of its parent.
            stack.pop_back();
        } else if (!stack.empty() && stack.back().indefiniteStringMajor >= 0 &&
                   (major != stack.back().indefiniteStringMajor || ai == 31)) {
            return false;  // chunks of a chunked string are definite strings of the same kind
        } else if (ai == 31) {
            // Only strings, arrays and maps have an open-ended form.
            if (major == 0 || major == 1 || major == 6 || major == 7) return false;
            if (stack.size() >= maxDepth) return false;
            stack.push_back({kUntilBreak, (major == 2 || major == 3) ? major : -1});
            haveRoot = true;
            continue;  // the container is complete only at its break
        } else {
            std::uint64_t arg = 0;
            if (ai >= 28 || !readArgument(ai, arg)) return false;
            switch (major) {
                // For these kinds the argument is the whole item, so there is nothing more to
                // skip.
                case 0:
                case 1:
                case 7:
                    break;
                case 2:
                case 3:
                    // Compared with the bytes left before it is added, so a huge declared length
                    // cannot overflow i.
                    if (arg > n - i) return false;
                    i += static_cast<std::size_t>(arg);
                    break;
                case 4:
                case 5: {
                    std::uint64_t items = arg;
                    if (major == 5) {
                        // Halving the bytes left, instead of doubling items first, avoids
                        // overflow. With 5 bytes left, 3 pairs are refused because 5 / 2 is 2.
                        if (items > (n - i) / 2) return false;
                        items *= 2;
                    }
                    if (items > n - i) return false;  // every item takes at least one byte
                    // An empty array or map has nothing to wait for, so it is not pushed and
                    // counts as complete at once.
                    if (items > 0) {
                        if (stack.size() >= maxDepth) return false;
                        stack.push_back({items, -1});
                        haveRoot = true;
                        continue;
                    }
                    break;
                }
                case 6:
                    if (stack.size() >= maxDepth) return false;
                    // A tag wraps exactly one following item, so it is a frame of one and uses up
                    // a level of depth.
                    stack.push_back({1, -1});
                    haveRoot = true;
                    continue;
            }
        }
        haveRoot = true;
        // One item is complete: count it in its container, closing every container it completes.
        while (!stack.empty() && stack.back().remaining != kUntilBreak) {
            // For the bytes 0x82 0x01 0x81 0x02, meaning [1, [2]], the last byte brings the inner
            // count to 0 and pops it, then does the same to the outer one, which leaves the stack
            // empty.
            if (--stack.back().remaining > 0) break;
            stack.pop_back();
        }
    }
}

struct Registry {
    std::mutex mutex;
    std::map<std::string, KeyedUnarchiver::Factory> factories;
};
Registry& registry() {
    // Never freed, so it remains usable while other static objects are being constructed or
    // destroyed.
    static Registry* r = new Registry();
    return *r;
}

// Encoding and decoding nest through the classes' own encodeWithCoder and factories, which carry
// no depth argument, so the depth is counted per thread.
thread_local std::size_t tEncodeDepth = 0;
thread_local std::size_t tDecodeDepth = 0;

struct DepthGuard {
    std::size_t& depth;
    explicit DepthGuard(std::size_t& d, const char* exceptionName) : depth(d) {
        if (++depth > kMaxDepth) {
            // A constructor that throws gets no destructor call, so the count is put back by hand
            // before raising.
            --depth;
            Exception::raise(exceptionName, "archive nested too deeply");
        }
    }
    ~DepthGuard() { --depth; }
};

Json encodeRoot(const Codable& object) {
    // A cycle of objects ends here too, raising at the limit instead of recursing without end. An
    // object reached along two paths is written twice and comes back as two objects.
    DepthGuard guard(tEncodeDepth, kInvalidArgumentException);
    KeyedArchiver coder;
    object.encodeWithCoder(coder);
    Json out = Json::object();
    out[kClassKey] = object.archiveClassName();
    out[kValuesKey] = std::move(coder.impl().values);
    return out;
}

}  // namespace

// ---- archiving ----------------------------------------------------------------------------------

KeyedArchiver::KeyedArchiver() : impl_(std::make_unique<Impl>()) {}
KeyedArchiver::~KeyedArchiver() = default;

// All encode methods fill the same map, so using a key twice keeps only the later value.
void KeyedArchiver::encodeInt64(const std::string& key, std::int64_t value) { impl_->values[key] = value; }
void KeyedArchiver::encodeUInt64(const std::string& key, std::uint64_t value) { impl_->values[key] = value; }
void KeyedArchiver::encodeDouble(const std::string& key, double value) { impl_->values[key] = value; }
void KeyedArchiver::encodeBool(const std::string& key, bool value) { impl_->values[key] = value; }
void KeyedArchiver::encodeString(const std::string& key, const std::string& value) { impl_->values[key] = value; }
void KeyedArchiver::encodeBytes(const std::string& key, const std::vector<std::uint8_t>& value) {
    impl_->values[key] = Json::binary(value);
}
void KeyedArchiver::encodeJson(const std::string& key, const std::string& compactJson) {
    // The one-key wrapper lets decodeJson tell a document from a plain string. The text is stored
    // as given, without being parsed.
    impl_->values[key] = Json{{kJsonKey, compactJson}};
}
void KeyedArchiver::encodeObject(const std::string& key, const std::shared_ptr<const Codable>& object) {
    // A null object is stored as null and not left out, so containsKey still answers true for it.
    impl_->values[key] = object ? encodeRoot(*object) : Json(nullptr);
}
void KeyedArchiver::encodeObjects(const std::string& key, const std::vector<std::shared_ptr<const Codable>>& objects) {
    Json list = Json::array();
    // Null entries keep their place, so positions in the list survive the round trip.
    for (const auto& object : objects) list.push_back(object ? encodeRoot(*object) : Json(nullptr));
    impl_->values[key] = std::move(list);
}

std::vector<std::uint8_t> KeyedArchiver::archivedData(const Codable& root) {
    Json doc = encodeRoot(root);
    return Json::to_cbor(doc);
}

// ---- unarchiving --------------------------------------------------------------------------------

struct KeyedUnarchiver::Impl {
    const Json* values;  // the "$values" object of the object being decoded; alive during unarchive()
};

KeyedUnarchiver::KeyedUnarchiver(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
KeyedUnarchiver::~KeyedUnarchiver() = default;

void KeyedUnarchiver::registerClass(const std::string& className, Factory factory) {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Registering a name again replaces its earlier factory.
    r.factories[className] = std::move(factory);
}

namespace {

std::shared_ptr<Codable> decodeTagged(const Json& node) {
    if (!node.is_object()) fail("archived object is not a keyed object");
    auto cls = node.find(kClassKey);
    auto values = node.find(kValuesKey);
    if (cls == node.end() || !cls->is_string()) fail("archived object has no class tag");
    if (values == node.end() || !values->is_object()) fail("archived object has no values");
    const std::string& tag = cls->get_ref<const std::string&>();
    KeyedUnarchiver::Factory factory;
    {
        auto& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.factories.find(tag);
        if (it == r.factories.end()) fail("cannot decode object of class (" + tag + ")");
        // Copied so that the lock is released before the factory runs: decoding a nested object
        // locks this same non-recursive mutex again.
        factory = it->second;
    }
    DepthGuard guard(tDecodeDepth, kInvalidUnarchiveOperationException);
    KeyedUnarchiver coder(std::make_unique<KeyedUnarchiver::Impl>(KeyedUnarchiver::Impl{&*values}));
    try {
        return factory ? factory(coder) : nullptr;
    } catch (const Exception&) {
        // Passed on unchanged, so a failure deep in the graph keeps its own reason instead of
        // being wrapped at each level. This handler must come first, because Exception is itself a
        // std::exception.
        throw;
    } catch (const std::exception& e) {
        fail(std::string("decoding (") + tag + ") failed: " + e.what());
    }
}

}  // namespace

std::shared_ptr<Codable> KeyedUnarchiver::unarchive(const std::vector<std::uint8_t>& data) {
    if (data.empty()) fail("empty archive");
    // The limit is 2 * 200 + 8 = 408 levels; an object takes two of them, its own map and the one
    // under "$values".
    if (!cborWellFormed(data.data(), data.size(), 2 * kMaxDepth + 8)) fail("archive is malformed or nested too deeply");
    Json doc;
    try {
        // The parser can still refuse what the walk above lets through, such as a map key that is
        // not a string.
        doc = Json::from_cbor(data, /*strict=*/true, /*allow_exceptions=*/true);
    } catch (const std::exception& e) {
        fail(std::string("archive is malformed: ") + e.what());
    }
    // The coders point into doc, which ends with this call, so a factory must not hold on to its
    // coder.
    return decodeTagged(doc);
}

bool KeyedUnarchiver::containsKey(const std::string& key) const { return impl_->values->contains(key); }

namespace {
const Json* find(const Json& values, const std::string& key) {
    auto it = values.find(key);
    return it == values.end() ? nullptr : &*it;
}
[[noreturn]] void wrongKind(const std::string& key, const char* expected) {
    fail("value for key (" + key + ") is not " + expected);
}
}  // namespace

std::int64_t KeyedUnarchiver::decodeInt64(const std::string& key) const {
    const Json* v = find(*impl_->values, key);
    if (!v) return 0;
    if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
    // The CBOR reader returns non-negative integers as unsigned, so a 5 written by encodeInt64
    // arrives in this branch.
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        // 9223372036854775807 still fits; one more would turn negative in the cast and is refused.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) wrongKind(key, "a 64-bit integer");
        return static_cast<std::int64_t>(u);
    }
    wrongKind(key, "an integer");
}

std::uint64_t KeyedUnarchiver::decodeUInt64(const std::string& key) const {
    const Json* v = find(*impl_->values, key);
    if (!v) return 0;
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v->is_number_integer()) {
        auto s = v->get<std::int64_t>();
        if (s < 0) wrongKind(key, "an unsigned integer");
        return static_cast<std::uint64_t>(s);
    }
    wrongKind(key, "an unsigned integer");
}

double KeyedUnarchiver::decodeDouble(const std::string& key) const {
    const Json* v = find(*impl_->values, key);
    if (!v) return 0.0;
    // Integers are accepted as well and converted to double.
    if (v->is_number()) return v->get<double>();
    wrongKind(key, "a number");
}

bool KeyedUnarchiver::decodeBool(const std::string& key) const {
    const Json* v = find(*impl_->values, key);
    if (!v) return false;
    if (v->is_boolean()) return v->get<bool>();
    wrongKind(key, "a boolean");
}

std::string KeyedUnarchiver::decodeString(const std::string& key) const {
    // Missing, null and empty text all come out as ""; decodeOptionalString keeps the first two
    // apart from the last.
    auto s = decodeOptionalString(key);
    return s ? *s : std::string();
}

std::optional<std::string> KeyedUnarchiver::decodeOptionalString(const std::string& key) const {
    const Json* v = find(*impl_->values, key);
    if (!v || v->is_null()) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    wrongKind(key, "a string");
}

std::vector<std::uint8_t> KeyedUnarchiver::decodeBytes(const std::string& key) const {
    const Json* v = find(*impl_->values, key);
    if (!v || v->is_null()) return {};
    if (v->is_binary()) return std::vector<std::uint8_t>(v->get_binary().begin(), v->get_binary().end());
    wrongKind(key, "bytes");
}

std::optional<std::string> KeyedUnarchiver::decodeJson(const std::string& key) const {
    const Json* v = find(*impl_->values, key);
    if (!v || v->is_null()) return std::nullopt;
    // Accepts only the shape that encodeJson writes, so an object with a second key is refused.
    // The text is returned unparsed.
    if (v->is_object() && v->size() == 1) {
        auto text = v->find(kJsonKey);
        if (text != v->end() && text->is_string()) return text->get<std::string>();
    }
    wrongKind(key, "a JSON document");
}

std::shared_ptr<Codable> KeyedUnarchiver::decodeObject(const std::string& key) const {
    const Json* v = find(*impl_->values, key);
    if (!v || v->is_null()) return nullptr;
    return decodeTagged(*v);
}

std::vector<std::shared_ptr<Codable>> KeyedUnarchiver::decodeObjects(const std::string& key) const {
    const Json* v = find(*impl_->values, key);
    std::vector<std::shared_ptr<Codable>> out;
    if (!v || v->is_null()) return out;
    if (!v->is_array()) wrongKind(key, "a list of objects");
    out.reserve(v->size());
    // One entry that cannot be decoded raises, so no partial list is returned.
    for (const auto& item : *v) out.push_back(item.is_null() ? nullptr : decodeTagged(item));
    return out;
}

}  // namespace tovik::platform
