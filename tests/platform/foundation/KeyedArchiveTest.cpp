/*
 * Checks that object graphs survive archiving to CBOR and back, and that damaged or mistyped
 * archives raise one known exception. Two small classes write their fields under string keys, and
 * factories registered under the same class tags read them back. Valid bytes come from the
 * archiver, while malformed ones are built as JSON documents and converted to CBOR, which allows
 * shapes the archiver would not write. The tags must be registered before anything is unarchived,
 * so the fixture does that in its setup.
 */
#include "platform/foundation/KeyedArchive.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/foundation/Exception.h"

namespace tovik::platform {
namespace {

// A small object graph: a record holding scalar fields, a nested record, a list of children.
struct Leaf : Codable {
    std::string name;
    double weight = 0;
    // This tag is written into the archive and selects the factory when reading, so it must equal
    // the name used in registerTestClasses.
    std::string archiveClassName() const override { return "TestLeaf"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeString("name", name);
        coder.encodeDouble("weight", weight);
    }
};

// Has one field for each kind of value the coder handles, including a nested object of its own
// class. The keys written here must match those in the registered factory.
struct Node : Codable {
    std::int64_t id = 0;
    std::uint64_t big = 0;
    bool flag = false;
    std::optional<std::string> note;
    std::vector<std::uint8_t> blob;
    std::optional<std::string> properties;
    std::shared_ptr<Node> child;
    // Stays null in the sample graph, to show that a null object can be encoded and comes back as
    // null.
    std::shared_ptr<Leaf> absent;
    std::vector<std::shared_ptr<Leaf>> leaves;

    std::string archiveClassName() const override { return "TestNode"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeInt64("id", id);
        coder.encodeUInt64("big", big);
        coder.encodeBool("flag", flag);
        // An unset optional writes no key at all, and the reader turns the missing key back into
        // an unset optional. Writing an empty string instead would lose that difference.
        if (note) coder.encodeString("note", *note);
        coder.encodeBytes("blob", blob);
        if (properties) coder.encodeJson("properties", *properties);
        coder.encodeObject("child", child);
        coder.encodeObject("absent", absent);
        // The coder takes pointers to the const base class, and a vector of derived pointers does
        // not convert by itself, so the elements are copied one by one. Null entries stay in
        // place.
        std::vector<std::shared_ptr<const Codable>> list(leaves.begin(), leaves.end());
        coder.encodeObjects("leaves", list);
    }
};

// Runs before each test of the fixture, so registering a tag that is already known has to be
// harmless.
void registerTestClasses() {
    KeyedUnarchiver::registerClass("TestLeaf", [](KeyedUnarchiver& coder) {
        auto leaf = std::make_shared<Leaf>();
        leaf->name = coder.decodeString("name");
        leaf->weight = coder.decodeDouble("weight");
        return leaf;
    });
    KeyedUnarchiver::registerClass("TestNode", [](KeyedUnarchiver& coder) {
        auto node = std::make_shared<Node>();
        node->id = coder.decodeInt64("id");
        node->big = coder.decodeUInt64("big");
        node->flag = coder.decodeBool("flag");
        node->note = coder.decodeOptionalString("note");
        node->blob = coder.decodeBytes("blob");
        node->properties = coder.decodeJson("properties");
        node->child = coder.decodeObjectOfClass<Node>("child");
        node->absent = coder.decodeObjectOfClass<Leaf>("absent");
        // Null entries stay null through the cast, so the list keeps its length and positions.
        for (auto& object : coder.decodeObjects("leaves")) node->leaves.push_back(std::dynamic_pointer_cast<Leaf>(object));
        return node;
    });
}

class KeyedArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { registerTestClasses(); }

    static std::shared_ptr<Node> sampleGraph() {
        auto root = std::make_shared<Node>();
        root->id = -42;
        // Larger than the greatest signed 64-bit integer, about 9.22e18, so the value survives
        // only if it is stored and read as unsigned.
        root->big = 18'000'000'000'000'000'000ull;
        root->flag = true;
        root->note = "h\xC3\xA9llo";
        // Zero and 0xFF bytes show that a blob is carried as raw bytes: the first would end a C
        // string, and the second is not valid UTF-8.
        root->blob = {0x00, 0xFF, 0x10};
        // The keys are deliberately out of alphabetical order. The default JSON object type sorts
        // its keys, so parsing and writing this text again would change it.
        root->properties = R"({"b":1,"a":"x"})";
        auto child = std::make_shared<Node>();
        child->id = 7;
        // The null entry checks that a gap inside a list is kept rather than dropped.
        child->leaves = {std::make_shared<Leaf>(), nullptr};
        child->leaves[0]->name = "deep";
        root->child = child;
        for (int i = 0; i < 3; ++i) {
            auto leaf = std::make_shared<Leaf>();
            leaf->name = "leaf" + std::to_string(i);
            leaf->weight = i + 0.25;
            root->leaves.push_back(leaf);
        }
        return root;
    }

    static std::vector<std::uint8_t> archive(const nlohmann::json& doc) { return nlohmann::json::to_cbor(doc); }

    // Accepts only the platform exception with the unarchiving name. Another exception type is not
    // caught here and fails the test by escaping, and a normal return is reported as a failure.
    static void expectUnarchiveRaises(const std::vector<std::uint8_t>& bytes) {
        try {
            KeyedUnarchiver::unarchive(bytes);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.name().c_str(), kInvalidUnarchiveOperationException);
        }
    }
};

TEST_F(KeyedArchiveTest, NestedGraphRoundTrips) {
    auto bytes = KeyedArchiver::archivedData(*sampleGraph());
    auto back = KeyedUnarchiver::unarchiveAs<Node>(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, -42);
    EXPECT_EQ(back->big, 18'000'000'000'000'000'000ull);
    EXPECT_TRUE(back->flag);
    EXPECT_EQ(back->note, "h\xC3\xA9llo");
    EXPECT_EQ(back->blob, (std::vector<std::uint8_t>{0x00, 0xFF, 0x10}));
    EXPECT_EQ(back->properties, R"({"b":1,"a":"x"})");  // kept exactly, key order included
    EXPECT_FALSE(back->absent);
    ASSERT_EQ(back->leaves.size(), 3u);
    EXPECT_EQ(back->leaves[2]->name, "leaf2");
    EXPECT_DOUBLE_EQ(back->leaves[2]->weight, 2.25);
    ASSERT_TRUE(back->child);
    EXPECT_EQ(back->child->id, 7);
    EXPECT_FALSE(back->child->note);
    EXPECT_FALSE(back->child->properties);
    ASSERT_EQ(back->child->leaves.size(), 2u);
    EXPECT_EQ(back->child->leaves[0]->name, "deep");
    EXPECT_FALSE(back->child->leaves[1]);

    // Every object carries its tag and string keys.
    auto doc = nlohmann::json::from_cbor(bytes);
    // Reads the raw document instead of the decoded objects, so a change to the stored layout is
    // noticed even if writer and reader change together.
    EXPECT_EQ(doc["$class"], "TestNode");
    EXPECT_EQ(doc["$values"]["child"]["$class"], "TestNode");
    EXPECT_EQ(doc["$values"]["leaves"][0]["$class"], "TestLeaf");
}

TEST_F(KeyedArchiveTest, EveryTruncationRaises) {
    auto bytes = KeyedArchiver::archivedData(*sampleGraph());
    // Starts at zero, so empty input is covered, and stops one byte short of the full archive.
    // Each prefix must raise; none may come back as a partly filled object.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        expectUnarchiveRaises(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
    }
}

TEST_F(KeyedArchiveTest, MalformedArchivesRaise) {
    using J = nlohmann::json;
    // Wraps the fields in a valid envelope, so a case built with it differs from a good archive
    // only in the value it passes.
    auto node = [](J values) { return J{{"$class", "TestNode"}, {"$values", std::move(values)}}; };
    std::vector<std::uint8_t> deep(100000, 0x81);  // arrays nested 100000 deep
    // Gives the innermost array its element, which completes the input. The refusal then has to
    // come from the depth and not from missing bytes.
    deep.push_back(0x00);
    // The archive is acceptable before the extra byte, as AbsentKeysGiveDefaults shows with the
    // same document, so the added byte is the only reason to refuse it.
    std::vector<std::uint8_t> trailing = archive(node(J::object()));
    trailing.push_back(0x00);
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
        {"not CBOR at all", {'h', 'e', 'l', 'l', 'o'}},
        {"trailing bytes", trailing},
        {"hostile nesting", deep},
        {"huge declared length", {0x9b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
        {"root is a string", archive(J("TestNode"))},
        {"root without class tag", archive(J{{"$values", J::object()}})},
        {"class tag not a string", archive(J{{"$class", 5}, {"$values", J::object()}})},
        {"values not a map", archive(J{{"$class", "TestNode"}, {"$values", J::array()}})},
        {"unknown class tag", archive(J{{"$class", "NoSuchClass"}, {"$values", J::object()}})},
        {"unknown nested tag", archive(node({{"child", {{"$class", "Nope"}, {"$values", J::object()}}}}))},
        {"string where an integer is expected", archive(node({{"id", "12"}}))},
        {"negative where unsigned is expected", archive(node({{"big", -1}}))},
        {"integer where a string is expected", archive(node({{"note", 3}}))},
        {"number where a boolean is expected", archive(node({{"flag", 1}}))},
        {"string where bytes are expected", archive(node({{"blob", "abc"}}))},
        {"plain string where JSON is expected", archive(node({{"properties", "{}"}}))},
        {"string where an object is expected", archive(node({{"child", "x"}}))},
        {"map where a list is expected", archive(node({{"leaves", J::object()}}))},
        {"wrong class in the list", archive(node({{"leaves", J::array({5})}}))},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        expectUnarchiveRaises(bytes);
    }
}

TEST_F(KeyedArchiveTest, DecoderFailuresBecomeUnarchiveExceptions) {
    // The return type is spelled out because a lambda that only throws would otherwise be deduced
    // to return void and would not fit as a factory.
    KeyedUnarchiver::registerClass("Throwing", [](KeyedUnarchiver&) -> std::shared_ptr<Codable> {
        throw std::runtime_error("bad field");
    });
    expectUnarchiveRaises(archive(nlohmann::json{{"$class", "Throwing"}, {"$values", nlohmann::json::object()}}));
}

// An object whose value map is empty still decodes: numbers become zero, flags false, objects
// null, and lists and blobs empty. Missing keys are therefore no error, unlike keys holding the
// wrong type.
TEST_F(KeyedArchiveTest, AbsentKeysGiveDefaults) {
    auto back = KeyedUnarchiver::unarchiveAs<Node>(
        archive(nlohmann::json{{"$class", "TestNode"}, {"$values", nlohmann::json::object()}}));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, 0);
    EXPECT_FALSE(back->flag);
    EXPECT_FALSE(back->child);
    EXPECT_TRUE(back->leaves.empty());
    EXPECT_TRUE(back->blob.empty());
}

}  // namespace
}  // namespace tovik::platform
