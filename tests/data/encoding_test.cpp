/*
 * Checks the text helpers against fixed inputs: UTF-8 checking and repair, GBK length and
 * conversion, URL encoding and decoding, Base64 decoding, the counter-driven random numbers and
 * the timestamp text. Most tests are tables of named cases run in a loop, with each case's name
 * streamed into the failure message so a failing row is identified. FixedClock returns one set
 * time, so TimestampText gets a known input.
 */
#include "data/encoding.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "data/base64.h"
#include "data/random.h"
#include "data/time_stamp.h"
#include "data/url_encoding.h"

namespace wxp {
namespace {

using namespace std::string_literals;

// The UTF-8 form of U+FFFD, which the repair and decode functions put where bad bytes were.
const std::string kReplacement = "\xEF\xBF\xBD";

TEST(ReplaceInvalidUtf8, ReplacesBrokenSequencesAndKeepsNul) {
    struct Case {
        const char* name;
        // These are strings, not char pointers, so cases built with the s suffix keep their
        // embedded NUL bytes.
        std::string in, expected;
    };
    // A cut-off prefix of a valid sequence becomes one replacement, while bytes that can never be
    // part of a valid sequence (overlong forms, surrogates, values past U+10FFFF) are replaced one
    // for each byte.
    const Case cases[] = {
        {"ASCII and valid UTF-8 unchanged", "a中😀", "a中😀"},
        {"a NUL is kept with what follows it", "ab\0cd\0"s, "ab\0cd\0"s},
        {"a NUL next to a broken byte", "\0\xFF\0"s, "\0"s + kReplacement + "\0"s},
        {"stray continuation byte", "a\x80z", "a" + kReplacement + "z"},
        {"truncated sequence is one replacement", "\xE4\xB8z", kReplacement + "z"},
        {"truncated at the end", "x\xF0\x9F\x98", "x" + kReplacement},
        {"overlong forms", "\xC0\xAF", kReplacement + kReplacement},
        {"surrogate half", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80",
         kReplacement + kReplacement + kReplacement + kReplacement},
        {"invalid lead byte", "\xFFok", kReplacement + "ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplaceInvalidUtf8(c.in), c.expected) << c.name;
    // Empty input is returned empty, not as a replacement.
    EXPECT_EQ(ReplaceInvalidUtf8(""), "");
}

// The boundaries of every sequence length, and each way a sequence can be ill-formed.
TEST(Utf8CharLength, AcceptsOnlyWellFormedCharacters) {
    struct Case {
        const char* name;
        std::string in;
        std::size_t length;  // of the first character; 0: ill-formed
    };
    // Each pair of boundary rows holds the first and last code point of one length, so an
    // off-by-one in the length rules fails one of them.
    const Case cases[] = {
        {"empty", "", 0},
        {"ASCII", "az", 1},
        {"NUL", "\0x"s, 1},
        {"U+007F", "\x7F", 1},
        {"U+0080", "\xC2\x80", 2},
        {"U+07FF", "\xDF\xBF", 2},
        {"U+0800", "\xE0\xA0\x80", 3},
        {"U+D7FF before the surrogates", "\xED\x9F\xBF", 3},
        {"U+E000 after the surrogates", "\xEE\x80\x80", 3},
        {"U+FFFF", "\xEF\xBF\xBF", 3},
        {"U+10000", "\xF0\x90\x80\x80", 4},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", 4},
        {"only the first character counts", "中a", 3},
        {"stray continuation byte", "\x80", 0},
        {"overlong NUL", "\xC0\x80", 0},
        {"overlong two bytes", "\xC1\xBF", 0},
        {"overlong three bytes", "\xE0\x9F\xBF", 0},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", 0},
        {"first surrogate", "\xED\xA0\x80", 0},
        {"last surrogate", "\xED\xBF\xBF", 0},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"lead byte of nothing", "\xF5\x80\x80\x80", 0},
        {"0xFF", "\xFF", 0},
        {"cut off", "\xE4\xB8", 0},
        {"continuation missing", "\xE4\xB8z", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8CharLength(c.in), c.length) << c.name;
        // Text that is this one character (or nothing) is valid; text starting ill-formed is not.
        const bool whole = c.length == c.in.size();
        // IsValidUtf8 is checked only where the row settles its answer. "empty" has length 0 and
        // size 0, so it must be valid, while "only the first character counts" (length 3, size 4)
        // checks nothing.
        if (whole || c.length == 0) EXPECT_EQ(IsValidUtf8(c.in), whole) << c.name;
    }
    EXPECT_TRUE(IsValidUtf8("a中😀\0z"s));
    // One ill-formed sequence after valid text makes the whole text invalid.
    EXPECT_FALSE(IsValidUtf8("a中😀\xC0\x80"));
    EXPECT_FALSE(IsValidUtf8("a中\xF0\x9F\x98"));  // cut off at the end
}

TEST(Gbk, ByteLengthAndConversion) {
    EXPECT_EQ(GbkByteLength("ab"), 2);
    EXPECT_EQ(GbkByteLength("a中😀"), 5);  // emoji count 2 like any non-ASCII character
    EXPECT_EQ(Utf8ToGbk("a中"), "a\xD6\xD0");
    EXPECT_EQ(Utf8ToGbk("年月日"), "\xC4\xEA\xD4\xC2\xC8\xD5");
    EXPECT_EQ(Utf8ToGbk("x😀y"), "x?y");     // GBK cannot hold the emoji
    EXPECT_EQ(Utf8ToGbk("x\x80y"), "x?y");  // U+FFFD of an ill-formed byte either
}

TEST(UrlEncoding, Sets) {
    // With the second flag off even letters are encoded. With both flags on, "-" and "." stay
    // while "_", "~", "+" and "=" are encoded.
    EXPECT_EQ(UrlEncode("a b/c", true, false), "a%20b%2Fc");
    EXPECT_EQ(UrlEncode("a b/c", false, false), "%61%20%62%2F%63");
    EXPECT_EQ(UrlEncode("x-y.z_~+=", true, true), "x-y.z%5F%7E%2B%3D");
    EXPECT_EQ(UrlEncode("", true, true), "");
    EXPECT_EQ(UrlEncode("中", true, true), "%E4%B8%AD");
    // UrlEncodeUtf8 keeps letters and digits but encodes "-", ".", "_" and "@".
    EXPECT_EQ(UrlEncodeUtf8("你好"), "%E4%BD%A0%E5%A5%BD");
    EXPECT_EQ(UrlEncodeUtf8("x-y.z"), "x%2Dy%2Ez");
    EXPECT_EQ(UrlEncodeUtf8("a b"), "a%20b");
    EXPECT_EQ(UrlEncodeUtf8("@crypt_1f"), "%40crypt%5F1f");
}

TEST(UrlEncoding, Decode) {
    // Hex digits are read in either case, and with the flag off "+" stays a plus instead of
    // becoming a space.
    EXPECT_EQ(UrlDecode("%2f%2F", false), "//");
    EXPECT_EQ(UrlDecode("a+b%41", false), "a+bA");
    EXPECT_EQ(UrlDecode("%E4%BD%A0", true), "你");
    // With the flag on, the decoded bytes are read as UTF-8, so a cut-off sequence becomes one
    // replacement.
    EXPECT_EQ(UrlDecode("%E4%BD", true), kReplacement);
    // A "%" without two hex digits after it is ordinary text, also at the very end.
    EXPECT_EQ(UrlDecode("100%", false), "100%");
    EXPECT_EQ(UrlDecode("%4", false), "%4");
    EXPECT_EQ(UrlDecode("%zz%41", false), "%zzA");
    const std::string ticket = "Ab/+=中 x";
    // A ticket with "/", "+", "=", a space and non-ASCII must come back unchanged after encoding
    // and decoding.
    EXPECT_EQ(UrlDecode(UrlEncode(ticket, true, true), true), ticket);
}

TEST(Base64, Decode) {
    struct Case {
        const char* name;
        std::string in;
        bool strip;
        std::string expected;
    };
    // Unpadded short groups are filled with zero bits, and strip then removes trailing NULs only.
    // In "bad byte ends only its group", Y is 24 in the alphabet and the bad byte adds nothing, so
    // the first byte is 24 << 2 = 96, a backquote, and the group still yields three bytes.
    const Case cases[] = {
        {"padded", "YQ==", false, "a"},
        {"unpadded short group counts as A", "YQ", false, "a\0\0"s},
        {"unpadded with strip", "YQ", true, "a"},
        {"one padding byte", "YWI=", false, "ab"},
        {"full groups", "YWJj", false, "abc"},
        {"spaces and CRLF removed", " YW\r\nJj \xE3\x80\x80YQ==", false, "abca"},
        {"bad byte ends only its group", "Y*==YWJj", false, "`\0\0abc"s},
        {"empty", "", false, ""},
        {"strip only trailing zeros", "AGEA", true, "\0a"s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64Decode(c.in, c.strip), c.expected) << c.name;
    }
    // Binary round trip: every byte value through the standard alphabet.
    EXPECT_EQ(Base64Decode("AAECA/7/"), "\x00\x01\x02\x03\xFE\xFF"s);
    // Text that is all NULs is stripped to nothing.
    EXPECT_EQ(StripTrailingZeros("\0\0"s), "");
}

TEST(Random, RangeFromCounter) {
    // x = 0: (0 * 214013 + 2531011) >> 16 = 38, & 0x7FFF = 38.
    EXPECT_EQ(RandomInRangeFrom(0, 0, 0), 38);  // upper 0 means 2147483647
    // These expected values agree with lower + 38 mod span: 38 % 10 = 8, 100 + 38 % 5 = 103, -5 +
    // 3 = -2.
    EXPECT_EQ(RandomInRangeFrom(0, 0, 9), 8);
    EXPECT_EQ(RandomInRangeFrom(0, 100, 104), 103);
    EXPECT_EQ(RandomInRangeFrom(0, -5, -1), -2);
    // Wrap-around of the product is modulo 2^32.
    EXPECT_EQ(RandomInRangeFrom(0xFFFFFFFFu, 0, 0),
              ((0xFFFFFFFFu * 214013u + 2531011u) >> 16) & 0x7FFF);
    // The full 32-bit span divides by 2^32, which leaves r as it is (no division by zero).
    EXPECT_EQ(RandomInRangeFrom(0, -2147483648L, 2147483647L), -2147483648L + 38);
    // Draws from the live counter must stay within the inclusive bounds 3 to 7.
    for (int i = 0; i < 200; ++i) {
        const long v = RandomInRange(3, 7);
        EXPECT_GE(v, 3);
        EXPECT_LE(v, 7);
    }
}

TEST(Random, Digits) {
    // A count of zero or below gives empty text.
    EXPECT_EQ(RandomDigits(0), "");
    EXPECT_EQ(RandomDigits(-3), "");
    std::set<char> first;
    for (int i = 0; i < 300; ++i) {
        const std::string id = RandomDigits(15);
        ASSERT_EQ(id.size(), 15u);
        ASSERT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
        first.insert(id[0]);
    }
    // Across 300 ids at least six different first digits must appear.
    EXPECT_GT(first.size(), 5u) << "digits should vary between calls";
    // A second argument of 1 allows only odd digits and 2 only even ones.
    EXPECT_EQ(RandomDigits(40, 1).find_first_not_of("13579"), std::string::npos);
    EXPECT_EQ(RandomDigits(40, 2).find_first_not_of("02468"), std::string::npos);
}

// Now always returns the time given at construction, and SleepFor returns true at once without
// waiting.
class FixedClock final : public Clock {
  public:
    explicit FixedClock(std::chrono::system_clock::time_point now) : now_(now) {}
    std::chrono::system_clock::time_point Now() override { return now_; }
    bool SleepFor(std::chrono::milliseconds, std::stop_token) override { return true; }

  private:
    std::chrono::system_clock::time_point now_;
};

TEST(TimestampText, UnixMillisecondsFromTheClock) {
    using namespace std::chrono;
    FixedClock clock(system_clock::time_point(seconds(1700000000) + milliseconds(5)));
    // The 5 ms is written as "005" after the seconds, so the millisecond part is padded to three
    // digits, while the true flag drops it and gives whole seconds.
    EXPECT_EQ(TimestampText(false, clock), "1700000000005");
    EXPECT_EQ(TimestampText(true, clock), "1700000000");
    FixedClock whole(system_clock::time_point(seconds(1700000123) + milliseconds(990)));
    EXPECT_EQ(TimestampText(false, whole), "1700000123990");
    // The real clock gives 13 digits.
    EXPECT_EQ(TimestampText().size(), 13u);
}

}  // namespace
}  // namespace wxp
