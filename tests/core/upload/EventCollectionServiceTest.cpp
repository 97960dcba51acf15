// The local collection service's checks and records (duplicates counted), fed directly (no sockets).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/JWTSigner.h"
#include "core/SessionUploader.h"
#include "devserver/EventCollectionService.h"

namespace tovik {
namespace {

using devserver::EventCollectionService;
using Headers = std::vector<std::pair<std::string, std::string>>;

// The service and the tokens it is meant to accept share this key; a token signed with another key
// gets 401.
constexpr const char* kKey = "collect-key";

// Serializes a message with a single packet. The size is passed apart from the data so that a test
// can make the two disagree, as with size 3 for the 47 bytes of events below.
std::string body(const std::string& data, std::int32_t size) {
    wire::Message message;
    message.set_cid("site");
    message.set_sid("session-1");
    message.mutable_context()->set_ln("iOS");
    auto* packet = message.add_packet();
    packet->set_vid("session-1");
    packet->set_size(size);
    packet->set_data(data);
    return message.SerializeAsString();
}

// Content-Length has to stay last: the tests drop it with pop_back and change it through back().
Headers headers(const std::string& payload, const std::string& token,
                const std::string& contentType = EventCollectionService::kContentType) {
    return {{"Content-Type", contentType},
            {"Authorization", token},
            {"Content-Length", std::to_string(payload.size())}};
}

TEST(EventCollectionServiceTest, ChecksTypeLengthTokenAndMessage) {
    EventCollectionService service(kKey);
    const std::string token = SessionUploader::jsonWebTokenFor("site", kKey, 1.7e12);
    const std::string events = R"([{"d":{"et":30},"id":0},{"d":{"et":32},"id":1}])";
    const std::string good = body(events, static_cast<std::int32_t>(events.size()));
    Headers noLength = headers(good, token);
    noLength.pop_back();
    Headers wrongLength = headers(good, token);
    wrongLength.back().second = std::to_string(good.size() + 1);

    // A refused row departs from the accepted request in one respect, so its status can be put
    // down to that check. A missing length gives 411, while a length one byte too high gives 400.
    const struct {
        const char* what;
        Headers headers;
        std::string body;
        int status;
    } cases[] = {
        {"accepted", headers(good, token), good, 202},
        {"spaced media type", headers(good, token, "Application/Octet-Stream; charset=UTF-8"), good, 202},
        {"other media type", headers(good, token, "application/json"), good, 415},
        {"no length", noLength, good, 411},
        {"wrong length", wrongLength, good, 400},
        {"no token", headers(good, ""), good, 401},
        {"token of another key", headers(good, SessionUploader::jsonWebTokenFor("site", "other", 1.7e12)), good, 401},
        {"not a message", headers("\xff\xff\xff", token), "\xff\xff\xff", 400},
        {"size is not the data length", headers(body(events, 3), token), body(events, 3), 400},
        {"data is not an array", headers(body("{}", 2), token), body("{}", 2), 400},
    };
    // One service handles the rows in turn, so its counters add up over the whole table and are
    // checked after the loop.
    for (const auto& c : cases) {
        EXPECT_EQ(service.handle(c.headers, c.body, 0).status, c.status) << c.what;
    }
    // Only the first two of the ten rows are accepted, which leaves eight rejected.
    EXPECT_EQ(service.acceptedCount(), 2u);
    EXPECT_EQ(service.rejectedCount(), std::size(cases) - 2);
    EXPECT_EQ(service.sessionIds(), std::set<std::string>{"session-1"});
    // Both accepted rows carry the same body with one event of type 30 and one of type 32. The
    // repeat is counted too, so each type stands at 2.
    EXPECT_EQ(service.eventCountsByType(), (std::map<std::int64_t, std::size_t>{{30, 2}, {32, 2}}));
}

TEST(EventCollectionServiceTest, RecordsEachBatchAsALineAndItsRawBodyBeside) {
    const auto folder = std::filesystem::temp_directory_path() / "tovik-collect-records-test";
    // Clears what an interrupted run may have left, so that the three records expected below come
    // from this run alone.
    std::filesystem::remove_all(folder);
    EventCollectionService service(kKey, folder);
    const std::string token = SessionUploader::jsonWebTokenFor("site", kKey, 1.7e12);
    const std::string events = R"([{"d":{"et":30}}])";
    const std::string payload = body(events, static_cast<std::int32_t>(events.size()));
    // The same payload goes in three times: accepted, refused for its token, then accepted again
    // as a repeat.
    service.handle(headers(payload, token), payload, 1);
    service.handle(headers(payload, "forged"), payload, 2);
    service.handle(headers(payload, token), payload, 3);  // sent again after the client gave up on it

    // The service is still alive while the file is read, so each line must have reached the file
    // by the time handle returns.
    std::ifstream lines(folder / "events" / "batches.jsonl");
    std::vector<nlohmann::json> records;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.find(token), std::string::npos) << "the token is not stored";
        records.push_back(nlohmann::json::parse(line));
    }
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]["status"], 202);
    EXPECT_EQ(records[0]["duplicateEvents"], 0);
    EXPECT_EQ(records[1]["duplicateEvents"], 0) << "a refused batch counts nothing";
    // The payload holds one event, so the repeat adds one duplicate event and one duplicate batch.
    // The refused request in between adds to neither count.
    EXPECT_EQ(records[2]["duplicateEvents"], 1);
    EXPECT_EQ(service.duplicateEventCount(), 1u);
    EXPECT_EQ(service.duplicateBatchCount(), 1u);
    EXPECT_EQ(service.status()["duplicateEvents"], 1);
    EXPECT_EQ(records[0]["tokenClaims"]["iss"], "site");
    // The packet's data is recorded as parsed JSON rather than as a string of JSON text, hence the
    // comparison with the parsed events.
    EXPECT_EQ(records[0]["message"]["packet"][0]["data"], nlohmann::json::parse(events));
    EXPECT_EQ(records[1]["status"], 401);
    // The refused request has its body kept as well. Files are read in binary mode because the
    // payload is serialized protobuf, where a newline translation would change bytes.
    for (const auto& record : records) {
        std::ifstream file(folder / "events" / record["bodyFile"].get<std::string>(), std::ios::binary);
        std::stringstream raw;
        raw << file.rdbuf();
        EXPECT_EQ(raw.str(), payload);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tovik
