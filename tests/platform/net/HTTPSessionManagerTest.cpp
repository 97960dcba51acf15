#include "platform/net/HTTPSessionManager.h"

#include <gtest/gtest.h>

#include "platform/net/HttpClient.h"

namespace tovik::platform {
namespace {

TEST(HTTPSessionManagerResponseRule, SuccessOnlyFor2xxWithJsonOrEmptyBody) {
    struct Case {
        long status;
        const char* body;
        bool success;
        long errorCode;
    } cases[] = {
        {200, "", true, 0},
        {204, "  \r\n", true, 0},
        {200, R"({"ReplayEnabled": false})", true, 0},
        {202, "[1,2]", true, 0},
        {200, "not json", false, URLErrorCannotDecodeContentData},
        {200, R"({"cut": )", false, URLErrorCannotDecodeContentData},
        {404, R"({"error": "none"})", false, URLErrorBadServerResponse},
        {500, "", false, URLErrorBadServerResponse},
        {301, "", false, URLErrorBadServerResponse},
        {199, "", false, URLErrorBadServerResponse},
    };
    for (const auto& c : cases) {
        HttpResponse response;
        response.statusCode = c.status;
        response.body = c.body;
        auto result = HTTPSessionManager::serializeResponse(response, std::nullopt);
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        EXPECT_EQ(!result.error.has_value(), c.success);
        if (c.success) continue;
        EXPECT_EQ(result.error->domain, kResponseSerializationErrorDomain);
        EXPECT_EQ(result.error->code, c.errorCode);
        EXPECT_EQ(result.error->statusCode, c.status);
        EXPECT_EQ(result.error->responseBody, c.body);
        EXPECT_TRUE(result.responseObject.is_null());
        EXPECT_FALSE(result.error->description.empty());
    }
}

TEST(HTTPSessionManagerResponseRule, ParsedBodyAndTransportErrorsPassThrough) {
    HttpResponse ok;
    ok.statusCode = 200;
    ok.body = R"({"a": [1]})";
    EXPECT_EQ(HTTPSessionManager::serializeResponse(ok, std::nullopt).responseObject, nlohmann::json::parse(ok.body));

    NetError transport;
    transport.domain = kURLErrorDomain;
    transport.code = URLErrorServerCertificateUntrusted;
    auto result = HTTPSessionManager::serializeResponse(HttpResponse{}, transport);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->domain, kURLErrorDomain);
    EXPECT_EQ(result.error->code, URLErrorServerCertificateUntrusted);
}

TEST(HTTPSessionManagerRequestSerializer, HeadersReplaceCaseInsensitively) {
    HTTPSessionManager manager;
    manager.setValueForHTTPHeaderField("one", "x-authorized-token");
    manager.setValueForHTTPHeaderField("two", "X-Authorized-Token");
    manager.setValueForHTTPHeaderField("site", "x-authorized-identity");
    EXPECT_EQ(manager.HTTPRequestHeaders(),
              (HeaderList{{"X-Authorized-Token", "two"}, {"x-authorized-identity", "site"}}));
}

TEST(HTTPSessionManagerRequestSerializer, PercentEncodingKeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(HTTPSessionManager::percentEncode("a-Z_0.~"), "a-Z_0.~");
    EXPECT_EQ(HTTPSessionManager::percentEncode("a b&c/d=é"), "a%20b%26c%2Fd%3D%C3%A9");
}

TEST(HttpClientLogging, AddressesLoseCredentialsQueryAndFragment) {
    struct Case {
        const char* url;
        const char* logged;
    } cases[] = {
        {"https://user:secret@config.tovik.com/appconfig?lib=ios&token=abc#x", "https://config.tovik.com/appconfig"},
        {"https://replay.tovik.com:8443/upload?session_id=1", "https://replay.tovik.com:8443/upload"},
        {"not an address", "<invalid address>"},
    };
    for (const auto& c : cases) EXPECT_EQ(HttpClient::redactedAddress(c.url), c.logged) << c.url;
}

}  // namespace
}  // namespace tovik::platform
