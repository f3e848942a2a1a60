/*
 * Table-driven tests fix the behaviour of the byte-level text helpers: search and extraction
 * between markers with 1-based byte positions, cutting pieces, trimming ASCII and full-width
 * spaces, splitting, replacing, counting and ASCII-only case folding. Each case is a struct run in
 * a loop, and its name is streamed into the failure message so a broken row is named. Several rows
 * use a marker equal to bytes inside a multi-byte UTF-8 character to show that a match only begins
 * at a character boundary.
 */
#include "data/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wxp {
namespace {

using Pieces = std::vector<std::string>;

// "中" is E4 B8 AD, "文" is E6 96 87, "亀" is E4 BA 80: their inner bytes are chosen as
// markers below to prove a search never lands inside a character.
const std::string kFullSpace = "\xE3\x80\x80";

TEST(FindText, PositionsAndRules) {
    // Positions are 1-based byte offsets, ci turns on ASCII case folding, and expected is -1 when
    // nothing is found.
    struct Case {
        const char* name;
        std::string text, what;
        long start;
        bool ci;
        long expected;
    };
    // Traces: from start 3 the scan begins at the first c of abcabc, so the next bc is at 5; in
    // 中文x the two characters fill bytes 1 to 6, so x is at 7; in 中中 a start of 2 falls inside the
    // first character, so the match is the second one at 4.
    const Case cases[] = {
        {"first occurrence, 1-based", "abcabc", "bc", 1, false, 2},
        {"from a start position", "abcabc", "bc", 3, false, 5},
        {"start below 1 means 1", "abcabc", "a", -7, false, 1},
        {"start past the end", "abc", "a", 4, false, -1},
        {"absent", "abc", "x", 1, false, -1},
        {"case-sensitive by default", "ABC", "b", 1, false, -1},
        {"case-insensitive folds ASCII", "xxEncryCHATroomid", "encrychatroomID", 1, true, 3},
        {"empty needle in text", "abc", "", 1, false, 1},
        {"empty needle in empty text", "", "", 1, false, -1},
        {"byte positions after UTF-8", "中文x", "x", 1, false, 7},
        {"needle of a character's trailing bytes", "中", "\xB8\xAD", 1, false, -1},
        {"needle of one continuation byte", "亀", "\x80", 1, false, -1},
        {"start inside a character skips it", "中中", "中", 2, false, 4},
        {"non-ASCII not folded", "É", "é", 1, true, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindText(c.text, c.what, c.start, c.ci), c.expected) << c.name;
    }
}

// An empty string comes back when the left marker is missing or no right marker follows it, and
// the right marker is only looked for after the left one.
TEST(ExtractBetween, Cases) {
    struct Case {
        const char* name;
        std::string text, left, right;
        long start;
        bool ci;
        std::string expected;
    };
    // Start 2 skips the <a> at byte 1, so the left marker found is the one at byte 9 and the
    // result is 2.
    const Case cases[] = {
        {"plain", "<a>1</a><a>2</a>", "<a>", "</a>", 1, false, "1"},
        {"from a start position", "<a>1</a><a>2</a>", "<a>", "</a>", 2, false, "2"},
        {"right marker only before the left", "]x[abc", "[", "]", 1, false, ""},
        {"right marker follows at once", "[]", "[", "]", 1, false, ""},
        {"left marker missing", "abc]", "[", "]", 1, false, ""},
        {"#引号 stands for a double quote", "code=\"408\";", "code=#引号", "#引号", 1, false,
         "408"},
        {"case-insensitive markers", "<WXUIN>42</WxUin>", "<wxuin>", "</wxuin>", 1, true, "42"},
        {"case-sensitive by default", "<WXUIN>42</WXUIN>", "<wxuin>", "</wxuin>", 1, false, ""},
        // "中" holds the byte B8 and "文" holds 96: markers equal to those bytes never match.
        {"marker never inside a character", "中=a文", "\xB8", "\x96", 1, false, ""},
        {"UTF-8 content kept whole", "name=\"张三\"", "name=\"", "\"", 1, false, "张三"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractBetween(c.text, c.left, c.right, c.start, c.ci), c.expected) << c.name;
    }
}

// There is no start or case flag here: markers match in any ASCII case, each piece is trimmed, and
// pieces left empty are dropped.
TEST(ExtractAllBetween, Cases) {
    struct Case {
        const char* name;
        std::string text, left, right;
        Pieces expected;
    };
    // In the right-marker row, the quote that closes a also begins the next left marker, so the
    // next search starts at the right marker, not after it.
    const Case cases[] = {
        {"empty piece skipped, blanks trimmed", "[a][][ b ]", "[", "]", {"a", "b"}},
        {"markers in any letter case",
         "{x EncryChatRoomId{y encrychatroomid",
         "{",
         "ENCRYCHATROOMID",
         {"x", "y"}},
        {"right marker may open the next piece", "\"@@a\"@@b\"", "\"@@", "\"", {"a", "b"}},
        {"full-width spaces trimmed, tabs kept",
         "[" + kFullSpace + "x\t" + kFullSpace + "]",
         "[",
         "]",
         {"x\t"}},
        {"blank-only piece skipped", "[ " + kFullSpace + " ][z]", "[", "]", {"z"}},
        {"missing right marker stops", "[a][b", "[", "]", {"a"}},
        {"no left marker", "abc", "[", "]", {}},
        {"UTF-8 pieces", "<s>中</s><s>文</s>", "<s>", "</s>", {"中", "文"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractAllBetween(c.text, c.left, c.right), c.expected) << c.name;
    }
}

// Twenty thousand records check that no piece is lost in a long text and that each piece is cut at
// the start of the right marker.
TEST(ExtractAllBetween, ManyPiecesOfALongText) {
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += ",{\"UserName\":\"@u" + std::to_string(i) + "\",\"EncryChatRoomId\":\"\"}";
    const Pieces pieces = ExtractAllBetween(text, ",{", "EncryChatRoomId");
    ASSERT_EQ(pieces.size(), 20000u);
    EXPECT_EQ(pieces.back(), "\"UserName\":\"@u19999\",\"");
}

// Counts are 1-based and clipped to the text: MidText(abcdef, 5, 9) gives ef because only two
// bytes remain.
TEST(SubText, LeftRightMid) {
    EXPECT_EQ(LeftText("abc", 0), "");
    EXPECT_EQ(LeftText("abc", 2), "ab");
    EXPECT_EQ(LeftText("abc", 9), "abc");
    EXPECT_EQ(RightText("abc", -1), "");
    EXPECT_EQ(RightText("abc", 2), "bc");
    EXPECT_EQ(RightText("abc", 9), "abc");
    EXPECT_EQ(MidText("abcdef", 2, 3), "bcd");
    EXPECT_EQ(MidText("abcdef", 5, 9), "ef");
    EXPECT_EQ(MidText("abc", 0, 2), "");
    EXPECT_EQ(MidText("abc", 4, 1), "");
    EXPECT_EQ(MidText("abc", 1, 0), "");
}

// Tabs, CR and LF are never removed, so trimming stops at the final LF and the space before the CR
// survives.
TEST(Spaces, TrimAndRemove) {
    const std::string mixed = kFullSpace + " a " + kFullSpace + "b\t \r\n" + kFullSpace;
    EXPECT_EQ(Trim(mixed), "a " + kFullSpace + "b\t \r\n");
    EXPECT_EQ(RemoveSpaces(mixed), "ab\t\r\n");
    EXPECT_EQ(Trim(kFullSpace + "  " + kFullSpace), "");
    // U+3001 (E3 80 81) shares two bytes with U+3000 and is not a space.
    EXPECT_EQ(Trim("\xE3\x80\x81"), "\xE3\x80\x81");
    EXPECT_EQ(RemoveSpaces("\xE3\x80\x81 \xE3\x80\x80"), "\xE3\x80\x81");
}

TEST(SplitText, Rules) {
    struct Case {
        const char* name;
        std::string text, separator;
        Pieces expected;
    };
    // A trailing separator adds no empty piece, so a,,b, gives three pieces and an empty separator
    // leaves the text whole.
    const Case cases[] = {
        {"empty text has no pieces", "", ",", {}},
        {"every separator closes a piece", "a,,b,", ",", {"a", "", "b"}},
        {"non-empty tail is a piece", "a,b", ",", {"a", "b"}},
        {"lone separator", ",", ",", {""}},
        {"multi-byte separator", "a||b||", "||", {"a", "b"}},
        {"no separator", "abc", ";", {"abc"}},
        {"empty separator", "abc", "", {"abc"}},
        {"separator never inside a character", "中,文", "\xB8\xAD", {"中,文"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitText(c.text, c.separator), c.expected) << c.name;
    }
}

TEST(ReplaceAll, Rules) {
    EXPECT_EQ(ReplaceAll("aXbXc", "X", "--"), "a--b--c");
    EXPECT_EQ(ReplaceAll("aaaa", "aa", "a"), "aa");  // left to right, not overlapping, no rescans
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceAll("AbA", "a", "x"), "AbA");
    EXPECT_EQ(ReplaceAll("[图片]/p.jpg[图片]", "[图片]", ""), "/p.jpg");
}

TEST(MarkerPieces, CountBeforeFirstAfterLast) {
    // An absent marker gives an empty string, not the whole text.
    EXPECT_EQ(CountOccurrences("1_2|3_4|5_6", "_"), 3);
    EXPECT_EQ(CountOccurrences("aaaa", "aa"), 2);  // not overlapping
    EXPECT_EQ(CountOccurrences("", "_"), 0);
    EXPECT_EQ(CountOccurrences("a_b", ""), 0);
    EXPECT_EQ(TextBeforeFirst("12_34_56", "_"), "12");
    EXPECT_EQ(TextAfterLast("12_34_56", "_"), "56");
    EXPECT_EQ(TextBeforeFirst("1234", "_"), "");
    EXPECT_EQ(TextAfterLast("1234", "_"), "");
    EXPECT_EQ(TextAfterLast("12_", ""), "");
}

// Only ASCII letters fold; every other byte must match exactly, and the lengths must be equal.
TEST(EqualsNoCase, FoldsAsciiLettersOnly) {
    struct Case {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"Content-Type", "content-type", true},
        {"SET-COOKIE", "Set-Cookie", true},
        {"", "", true},
        {"Accept", "Accept:", false},
        {"a", "", false},
        {"[", "{", false},                // 0x5B and 0x7B differ by the case bit but are no letters
        {"\xC3\x84", "\xC3\xA4", false},  // Ä and ä: only ASCII folds
        {"中文", "中文", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    }
}

}  // namespace
}  // namespace wxp
