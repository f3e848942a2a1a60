#include "wechat/wire_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace wxp::wechat {
namespace {

// Credentials go into addresses as they came; anything that could end the value or start a
// key of its own is escaped.
TEST(WireEscape, QueryValuesKeepCredentialCharactersAndEscapeTheRest) {
    struct Case {
        std::string value;
        std::string sent;
    } cases[] = {
        {"@crypt_ab12+/=", "@crypt_ab12+/="},
        {"pt%2B1-x.y~z", "pt%2B1-x.y~z"},  // already encoded: "%" is not encoded again
        {"a&skey=b#c", "a%26skey=b%23c"},
        {"a b?c", "a%20b%3Fc"},
        {"中", "%E4%B8%AD"},
        {std::string("\0\n", 2), "%00%0A"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QueryValueText(c.value), c.sent) << c.value;
    }
}

}  // namespace
}  // namespace wxp::wechat
