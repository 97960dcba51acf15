// The user filter's encoding of the user identifier and its reading of the service's answer.
#include <gtest/gtest.h>

#include <string>

#include "core/UserIDFilterHelper.h"

namespace tovik {
namespace {

using nlohmann::json;

TEST(UserFilterEncoding, EncodesBytesAsTheServiceExpects) {
    struct Row {
        std::string in;
        const char* out;
    };
    // A space becomes a plus sign, so a literal plus must become %2B. Bytes other than letters,
    // digits and -._~ turn into upper-case hex one by one: the two bytes of é give %C3%A9.
    // Encoding stops at a zero byte, so five bytes yield just "ab".
    for (const Row& r : {Row{"a b&c/d", "a+b%26c%2Fd"}, Row{"\xc3\xa9", "%C3%A9"}, Row{"AZaz09-._~", "AZaz09-._~"},
                         Row{"", ""}, Row{"x+y=z?", "x%2By%3Dz%3F"}, Row{std::string("ab\0cd", 5), "ab"},
                         Row{"\x7f\x01", "%7F%01"}}) {
        EXPECT_EQ(UserIDFilterHelper::urlencode(r.in), r.out) << r.in;
    }
}

TEST(UserFilterAnswer, EnablesOnlyWhenReplayEnabledIsNeitherFalseNorNull) {
    struct Row {
        json answer;
        bool enabled;
    };
    // Presence counts, not truth, so the number 0 still enables. A missing key, different letter
    // case or a non-object answer disables.
    for (const Row& r : {Row{{{"ReplayEnabled", true}}, true}, Row{{{"ReplayEnabled", "yes"}}, true},
                         Row{{{"ReplayEnabled", 1}}, true}, Row{{{"ReplayEnabled", 0}}, true},
                         Row{{{"ReplayEnabled", false}}, false}, Row{{{"ReplayEnabled", nullptr}}, false},
                         Row{json::object(), false}, Row{{{"replayEnabled", true}}, false},
                         Row{json::array({{{"ReplayEnabled", true}}}), false}, Row{json("ReplayEnabled"), false},
                         Row{json(nullptr), false}}) {
        EXPECT_EQ(UserIDFilterHelper::answerEnablesUser(r.answer), r.enabled) << r.answer.dump();
    }
}

}  // namespace
}  // namespace tovik
