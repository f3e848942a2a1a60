#include "wechat/display_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wxp::wechat {
namespace {

struct Case {
    const char* label;
    std::string input;
    std::string expected;
};

// Names as cut out of a reply's JSON text: escapes still in them.
TEST(DisplayText, NamesFromReplies) {
    const std::vector<Case> cases = {
        {"emoji with escaped quotes", R"(林小雨<span class=\"emoji emoji1f33c\"></span>)",
         "林小雨🌼"},
        {"quotes in the nick", R"(\"阿杰\"的小店)", "\"阿杰\"的小店"},
        {"tab in the nick", R"(Tab\there)", "Tab here"},
        {"line breaks in the nick", R"(第一行\r\n第二行\n第三行)", "第一行 第二行 第三行"},
        {"blanks stay as typed", "Tom Lee　王", "Tom Lee　王"},
        {"backslash and unicode escapes", R"(a\\b\u00e9\/)", "a\\bé/"},
        {"flag", R"(<span class=\"emoji emoji1f1e81f1f3\"></span>)", "🇨🇳"},
        {"skin tone", R"(<span class=\"emoji emoji1f44d1f3fb\"></span>)", "👍🏻"},
        {"joined family", R"(<span class=\"emoji emoji1f468200d1f469200d1f467\"></span>)",
         "👨‍👩‍👧"},
        {"heart with selector", R"(<span class=\"emoji emoji2764fe0f\"></span>)", "❤️"},
        {"keycap", R"(<span class=\"emoji emoji3120e3\"></span>)", "1⃣"},
        {"keycap with selector", R"(<span class=\"emoji emoji23fe0f20e3\"></span>)", "#️⃣"},
        {"four-digit symbol", R"(<span class=\"emoji emoji2600\"></span>晴天)", "☀晴天"},
        {"two spans",
         R"(<span class=\"emoji emoji1f604\"></span>x<span class=\"emoji emoji1f338\"></span>)",
         "😄x🌸"},
        {"a span naming no emoji stays", R"(<span class=\"x\"></span>)",
         R"(<span class="x"></span>)"},
        {"a cut that is no JSON text is cleaned as it is", "半个\\", "半个\\"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CleanNameFromReply(c.input), c.expected) << c.label;
}

// Names already decoded (a parsed reply) must not be decoded a second time.
TEST(DisplayText, DecodedNames) {
    const std::vector<Case> cases = {
        {"emoji with plain quotes", R"(陈晓明<span class="emoji emoji1f604"></span>)", "陈晓明😄"},
        {"a backslash typed by the person", R"(a\tb)", R"(a\tb)"},
        {"tab and line break", "a\tb\r\nc", "a b c"},
        {"unknown span stays", R"(<span class="emoji emojizz"></span>)",
         R"(<span class="emoji emojizz"></span>)"},
    };
    for (const Case& c : cases) EXPECT_EQ(CleanName(c.input), c.expected) << c.label;
}

// A name ends at its closing quote, not at an escaped quote inside it, even one before a comma.
TEST(DisplayText, NamesCutOutOfAReply) {
    const std::string json =
        R"({"NickName": "\"王\", 芳", "Sex": 1, "NickName": "", "NickName": "a\\",)"
        R"( "NickName": "林<span class=\"emoji emoji1f33c\"></span>"})";
    EXPECT_EQ(NameFromReply(json, "NickName\": \""), "\"王\", 芳");
    EXPECT_EQ(NamesFromReply(json, "NickName\": \""),
              (std::vector<std::string>{"\"王\", 芳", "a\\", "林🌼"}));
    EXPECT_EQ(NameFromReply(json, "RemarkName\": \""), "");
    // A reply cut off inside the name: what there is of it.
    EXPECT_EQ(NameFromReply(R"("NickName": "cut off \")", "NickName\": \""), "cut off \"");
}

TEST(DisplayText, MessageTextKeepsItsLineBreaks) {
    EXPECT_EQ(CleanMessageText("好的\n<span class=\"emoji emoji1f44d\"></span>\t谢谢"),
              "好的\n👍\t谢谢");
    EXPECT_EQ(CleanMessageText("价格<span"), "价格<span");
}

// A span naming a control character or an ASCII or C1 code point names no emoji: it stays as
// the text it is, in a message and in a name, and the emoji around it still become emoji.
TEST(DisplayText, SpansNamingControlsOrAsciiStayText) {
    for (const char* hex :
         {"1b", "07", "0a", "09", "22", "41", "7f", "85", "9f", "1f6041b", "41fe0f"}) {
        const std::string span = std::string(R"(<span class="emoji emoji)") + hex + R"("></span>)";
        EXPECT_EQ(CleanMessageText("a" + span + "b"), "a" + span + "b") << hex;
        EXPECT_EQ(CleanName(span + "<span class=\"emoji emoji1f604\"></span>"), span + "😄") << hex;
    }
    // Keycaps keep their ASCII base, and the first code point past C1 is an emoji's again.
    EXPECT_EQ(CleanMessageText(R"(<span class="emoji emoji2a20e3"></span>)"), "*⃣");
    EXPECT_EQ(CleanMessageText(R"(<span class="emoji emojia9"></span>)"), "©");
}

}  // namespace
}  // namespace wxp::wechat
