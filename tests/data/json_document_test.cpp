/*
 * Exercises JsonDocument: reading by dotted paths with [n] indexes, kind checks and member
 * listing, number text, parse failures, building request bodies by path, escape handling in Set
 * and ToText, root-array operations, and how copies share their value. The tests fix the
 * behaviours callers rely on: a missing or malformed path reads as empty text or 0, a failed parse
 * leaves a null root, and a write under a missing or non-container parent changes nothing. Plain
 * copies and assignments share one value, while GetDocument gives an independent one.
 */
#include "data/json_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace wxp {
namespace {

// A reply shaped like a sync answer, with a fractional value and a ten-digit value, to check the
// text form of numbers.
const char* kSyncReply = R"({
  "BaseResponse": {"Ret": 0, "ErrMsg": ""},
  "SyncKey": {"Count": 4, "List": [{"Key": 1, "Val": 655}, {"Key": 2, "Val": 700},
                                   {"Key": 3, "Val": 1.5}, {"Key": 1000, "Val": 1700000000}]},
  "AddMsgList": [{"MsgType": 1, "Content": "你好\n😀", "FromUserName": "@a"}],
  "Flag": true
})";

TEST(JsonDocumentRead, PathsOnAReply) {
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(kSyncReply));
    // A number read as text comes back in decimal, and a path through a missing member reads as
    // empty text.
    EXPECT_EQ(doc.GetText("BaseResponse.Ret"), "0");
    EXPECT_EQ(doc.GetNumber("BaseResponse.Ret"), 0);
    EXPECT_EQ(doc.GetText("BaseResponse.Missing.X"), "");
    EXPECT_EQ(doc.Length("SyncKey.List"), 4);
    EXPECT_EQ(doc.GetText("SyncKey.List[1].Val"), "700");
    EXPECT_EQ(doc.GetText("SyncKey.List[2].Val"), "1.5");
    EXPECT_EQ(doc.GetText("SyncKey.List[3].Val"), "1700000000");
    // An index past the end of the four-element list reads as empty.
    EXPECT_EQ(doc.GetText("SyncKey.List[5].Key"), "");
    EXPECT_EQ(doc.GetText("AddMsgList[0].Content"), "你好\n😀");
    EXPECT_EQ(doc.GetNumber("AddMsgList[0].MsgType"), 1);
    EXPECT_EQ(doc.Length("AddMsgList[0].Content"), 5);  // UTF-16 units: the emoji counts 2
    // GetJson gives compact JSON with no spaces, and GetText with its flag set gives the same for
    // an object.
    EXPECT_EQ(doc.GetJson("SyncKey.List[0]"), R"({"Key":1,"Val":655})");
    EXPECT_EQ(doc.GetText("SyncKey.List[0]", true), R"({"Key":1,"Val":655})");
    EXPECT_EQ(doc.GetJson("Nope"), "");

    // Paths that are not of the accepted form, and steps through non-containers, are missing.
    for (const char* bad : {"SyncKey..List", "SyncKey.List[", "SyncKey.List[x]", "1abc",
                            "SyncKey.List[0]Key", "BaseResponse.ErrMsg.length", "Flag.x", "a-b"}) {
        // Every malformed path must read empty and also fail Has.
        EXPECT_EQ(doc.GetText(bad), "") << bad;
        EXPECT_FALSE(doc.Has(bad)) << bad;
    }
}

TEST(JsonDocumentRead, KindsHasAndMemberNames) {
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(R"({"a":[1],"o":{"x":1,"y":null},"s":"t","n":2,"b":false,"z":null})"));
    using Kind = JsonDocument::Kind;
    EXPECT_EQ(doc.TypeOf("a"), Kind::Array);
    EXPECT_EQ(doc.TypeOf("o"), Kind::Object);
    EXPECT_EQ(doc.TypeOf("s"), Kind::String);
    EXPECT_EQ(doc.TypeOf("n"), Kind::Number);
    EXPECT_EQ(doc.TypeOf("b"), Kind::Boolean);
    EXPECT_EQ(doc.TypeOf("z"), Kind::Null);
    // A missing path reports Null, the same as a member whose value is null.
    EXPECT_EQ(doc.TypeOf("missing"), Kind::Null);
    EXPECT_EQ(doc.TypeOf(), Kind::Object);
    EXPECT_TRUE(doc.Has("o.x"));
    // Has is false for a member whose value is null as well as for a missing one, so it cannot
    // tell the two apart.
    EXPECT_FALSE(doc.Has("o.y"));
    EXPECT_FALSE(doc.Has("z.w"));

    // The vector starts with a stale entry to show MemberNames clears it. An array lists its
    // indexes as names, and a string lists none.
    std::vector<std::string> names{"stale"};
    EXPECT_EQ(doc.MemberNames(names, "o"), 2);
    EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(doc.MemberNames(names, "a"), 1);
    EXPECT_EQ(names, (std::vector<std::string>{"0"}));
    EXPECT_EQ(doc.MemberNames(names, "s"), 0);
    EXPECT_TRUE(names.empty());

    JsonDocument list;
    ASSERT_TRUE(list.Parse(R"([{"Name":"a"},{"Name":"b"}])"));
    EXPECT_EQ(list.TypeOf(), JsonDocument::Kind::Array);
    // With an array at the root, paths start with an index.
    EXPECT_EQ(list.GetText("[1].Name"), "b");
    EXPECT_EQ(list.GetElementText(0, "", false), R"({"Name":"a"})");
    EXPECT_EQ(list.GetElementText(1, "", true), R"({"Name":"b"})");
    EXPECT_EQ(list.GetElementText(2), "");
    EXPECT_EQ(list.GetElementDocument(0).GetText("Name"), "a");
    // An element past the end gives a document whose root is null.
    EXPECT_EQ(list.GetElementDocument(9).ToText(), "null");
}

TEST(JsonDocumentRead, NumberAndTextForms) {
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(R"({"big":123456789012345,"huge":1234567890123456789,"f":0.1,
        "neg":-42,"sum":0.30000000000000004,"s":"12.5","bad":"12abc","e":"","t":true})"));
    // Fifteen digits stay exact. Longer numbers get fifteen significant digits, so
    // 1234567890123456789 rounds to 1.23456789012346e+18 and 0.30000000000000004 to 0.3.
    EXPECT_EQ(doc.GetText("big"), "123456789012345");
    EXPECT_EQ(doc.GetText("huge"), "1.23456789012346e+18");
    EXPECT_EQ(doc.GetText("f"), "0.1");
    EXPECT_EQ(doc.GetText("neg"), "-42");
    EXPECT_EQ(doc.GetText("sum"), "0.3");
    // GetNumber parses a numeric string whole. Text with trailing letters, empty text and a
    // missing path all give 0.
    EXPECT_EQ(doc.GetNumber("s"), 12.5);
    EXPECT_EQ(doc.GetNumber("bad"), 0);
    EXPECT_EQ(doc.GetNumber("e"), 0);
    EXPECT_EQ(doc.GetNumber("missing"), 0);
    EXPECT_EQ(doc.GetText("t"), "true");
}

TEST(JsonDocumentParse, FailuresGiveANullRoot) {
    JsonDocument doc;
    // Parsing "null" succeeds as JSON but yields a null root, which Parse reports as false.
    EXPECT_FALSE(doc.Parse("null"));
    EXPECT_EQ(doc.ToText(), "null");
    for (const char* bad :
         {"", "{", "{'a':1}", "{\"a\":1} x", "alert(1)", "[1,]", "{\"a\":1,}", "\"\xFF\""}) {
        // Clear resets to an empty object (the copy test shows "{}"), so the "null" seen after
        // each failed parse comes from the parse itself.
        doc.Clear();
        EXPECT_FALSE(doc.Parse(bad)) << bad;
        EXPECT_EQ(doc.ToText(), "null") << bad;
        EXPECT_EQ(doc.GetText("a"), "");
        EXPECT_EQ(doc.Length(), 0);
    }
    EXPECT_TRUE(doc.Parse("  \r\n[1]\t "));
    EXPECT_TRUE(doc.Parse("\"x\""));
    EXPECT_TRUE(doc.Parse("false"));  // a value, not null

    // Nesting deep enough to endanger the stack is refused, not crashed on.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_FALSE(doc.Parse(deep));
    const std::string fine = std::string(200, '[') + std::string(200, ']');
    // Two hundred levels of nesting are accepted and written back unchanged.
    EXPECT_TRUE(doc.Parse(fine));
    EXPECT_EQ(doc.ToText(), fine);
}

TEST(JsonDocumentWrite, BuildsARequestBody) {
    JsonDocument base;
    // A new document is an empty object, not null.
    EXPECT_EQ(base.ToText(), "{}");
    // 4294967296 lies past the 32-bit range yet is written as a plain integer.
    base.SetNumber("Uin", 2147483648.0 * 2);  // ten digits
    base.Set("Sid", "abc/+=");
    base.Set("Skey", "@crypt_1");
    base.Set("DeviceID", "e123456789012345");

    JsonDocument body;
    // With the last flag set, Set parses the value as JSON, and an empty value makes an empty
    // object. Msg must be created first, because a write under a missing parent is ignored.
    body.Set("BaseRequest", base.ToText(), true);
    body.Set("Msg", "", true);
    body.SetNumber("Scene", 0);
    // Without the flag, Set reads backslash escapes, so the text \r\n is stored as CR LF and
    // ToText writes it escaped again.
    body.Set("Msg.Content", "line1\\r\\nline2");
    EXPECT_EQ(body.ToText(),
              R"({"BaseRequest":{"Uin":4294967296,"Sid":"abc/+=","Skey":"@crypt_1",)"
              R"("DeviceID":"e123456789012345"},"Msg":{"Content":"line1\r\nline2"},"Scene":0})");
    EXPECT_EQ(body.GetText("Msg.Content"), "line1\r\nline2");

    JsonDocument msg;
    msg.Set("Msg", "", true);
    EXPECT_EQ(msg.ToText(), R"({"Msg":{}})");
}

TEST(JsonDocumentWrite, StringLiteralEscapesInSet) {
    struct Case {
        const char* name;
        std::string in, stored;
    };
    // Set reads escapes as a script string literal does. A lone surrogate becomes U+FFFD,
    // malformed hex or unicode escapes keep their letter, and a final backslash stays.
    const Case cases[] = {
        {"quotes stored unchanged", "it's \"x\"", "it's \"x\""},
        {"escaped quotes", "\\'\\\"", "'\""},
        {"named escapes", "\\b\\f\\n\\r\\t", "\b\f\n\r\t"},
        {"backslash pair", "a\\\\b", "a\\b"},
        {"hex and unicode escapes", "\\x41\\u4e2d", "A中"},
        {"surrogate pair", "\\ud83d\\ude00", "😀"},
        {"lone surrogate", "\\ud83dx", "\xEF\xBF\xBDx"},
        {"other escaped characters are themselves", "\\a\\v\\0\\中", "av0中"},
        {"malformed hex keeps the letter", "\\xZ1\\u12", "xZ1u12"},
        {"trailing backslash stays", "end\\", "end\\"},
        {"raw line breaks unchanged", "a\r\nb", "a\r\nb"},
    };
    for (const auto& c : cases) {
        JsonDocument doc;
        doc.Set("v", c.in);
        EXPECT_EQ(doc.GetText("v"), c.stored) << c.name;
    }
}

// The string form of SetRoot reads escapes; doubling each backslash stores the text as it is.
std::string DoubledBackslashes(const std::string& text) {
    // Doubles every backslash so the escape reading in SetRoot gives back the text unchanged.
    std::string out;
    for (char c : text) {
        if (c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

TEST(JsonDocumentWrite, ToTextEscaping) {
    struct Case {
        const char* name;
        std::string stored, written;
    };
    const Case cases[] = {
        {"quote and backslash", "\"\\", R"("\"\\")"},
        {"named controls", "\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {"other C0 controls as lower-case hex", std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {"DEL and C1", "\x7f\xc2\x80\xc2\x9f", R"("\u007f\u0080\u009f")"},
        {"format characters",
         "\xc2\xad\xd8\x80\xdc\x8f\xe1\x9e\xb4\xe2\x80\x8c\xe2\x80\xa8\xe2\x81\xa0\xef\xbb\xbf\xef"
         "\xbf\xbf",
         R"("\u00ad\u0600\u070f\u17b4\u200c\u2028\u2060\ufeff\uffff")"},
        {"slash and other non-ASCII as they are", "/é中😀\xc2\xa0", "\"/é中😀\xc2\xa0\""},
        {"neighbours of escaped ranges unchanged", "\xd8\x85\xe2\x80\x8b\xe2\x80\xb0",
         "\"\xd8\x85\xe2\x80\x8b\xe2\x80\xb0\""},
    };
    for (const auto& c : cases) {
        JsonDocument doc;
        doc.SetRoot(DoubledBackslashes(c.stored));  // stored exactly as given
        EXPECT_EQ(doc.ToText(), c.written) << c.name;
    }
    // A NUL inside a string is written escaped and kept whole in the plain text form, whether
    // set or parsed.
    JsonDocument doc;
    doc.Set("v", "a\\x00b");
    EXPECT_EQ(doc.ToText(), R"({"v":"a\u0000b"})");
    EXPECT_EQ(doc.GetText("v"), std::string("a\0b", 3));
    ASSERT_TRUE(doc.Parse(R"({"List":[{"Content":"\u0000前\u0000后\u0000"}]})"));
    EXPECT_EQ(doc.GetText("List[0].Content"), std::string("\0前\0后\0", 9));
    EXPECT_EQ(doc.GetElementText(0, "List"), R"({"Content":"\u0000前\u0000后\u0000"})");
    // Length counts UTF-16 units: NUL, 前, NUL, 后, NUL give 5.
    EXPECT_EQ(doc.Length("List[0].Content"), 5);
}

TEST(JsonDocumentWrite, NumbersAsEcmaScriptWritesThem) {
    struct Case {
        const char* json;
        const char* written;
    };
    // Parsed numbers are written in their shortest round-trip form: plain digits below 1e21 and
    // from 0.000001 up, exponent form outside that, so 0.0000001 becomes 1e-7. Twenty-digit
    // integers keep seventeen significant digits padded with zeros, and -0 is written as 0.
    const Case cases[] = {
        {"1e20", "100000000000000000000"},
        {"1e21", "1e+21"},
        {"123456789012345678901234", "1.2345678901234569e+23"},
        {"5e-324", "5e-324"},
        {"1.7976931348623157e308", "1.7976931348623157e+308"},
        {"123e-20", "1.23e-18"},
        {"0.000001", "0.000001"},
        {"0.0000001", "1e-7"},
        {"-1.5e-10", "-1.5e-10"},
        {"12345678901234567890", "12345678901234567000"},
        {"-0", "0"},
        {"0.1", "0.1"},
        {"1.25e2", "125"},
    };
    for (const auto& c : cases) {
        JsonDocument doc;
        ASSERT_TRUE(doc.Parse(std::string("[") + c.json + "]")) << c.json;
        EXPECT_EQ(doc.ToText(), std::string("[") + c.written + "]") << c.json;
    }
    JsonDocument doc;
    doc.SetNumber("ten", 1234567890);
    doc.SetNumber("seventeen", 12345678901234567.0);
    doc.SetNumber("third", 1.0 / 3);
    doc.SetNumber("nan", std::nan(""));
    // SetNumber keeps only thirteen significant digits: 1/3 becomes 0.3333333333333 and
    // 12345678901234567 becomes 12345678901230000. NaN is written as null.
    EXPECT_EQ(
        doc.ToText(),
        R"({"ten":1234567890,"seventeen":12345678901230000,"third":0.3333333333333,"nan":null})");
}

TEST(JsonDocumentWrite, PathWritesAndMemberOrder) {
    JsonDocument doc;
    doc.Set("b", "1");
    doc.Set("a", "2");
    // Setting b again replaces its value where it stands, so b stays before a.
    doc.Set("b", "3");
    doc.Set("x.y", "lost");  // parent missing: no change
    doc.Set("a.y", "lost");  // parent is a string: no change
    doc.Set("", "lost");     // writes by path need a path
    doc.Set("o", "{\"k\":[1]}", true);
    // Writing past the end of an array pads the gap with null: index 2 of [1] gives [1,null,"z"].
    doc.Set("o.k[2]", "z");        // lengthens with null
    doc.Set("o.n", "{bad", true);  // invalid JSON: no change
    doc.SetJson("o.j", "[true,null]");
    EXPECT_EQ(doc.ToText(), R"({"b":"3","a":"2","o":{"k":[1,null,"z"],"j":[true,null]}})");

    // An absent member is neither written nor read, but keeps its place when set again.
    doc.SetJson("b", "");
    EXPECT_EQ(doc.ToText(), R"({"a":"2","o":{"k":[1,null,"z"],"j":[true,null]}})");
    EXPECT_FALSE(doc.Has("b"));
    EXPECT_EQ(doc.GetJson("b"), "");
    std::vector<std::string> names;
    EXPECT_EQ(doc.MemberNames(names), 2);
    doc.Set("b", "back");
    EXPECT_EQ(doc.GetJson(""), R"({"b":"back","a":"2","o":{"k":[1,null,"z"],"j":[true,null]}})");
    // Emptying an array element leaves a null in its place, so the array keeps its length, unlike
    // an object member, which becomes absent.
    doc.SetJson("o.k[0]", "");
    EXPECT_EQ(doc.GetJson("o.k"), R"([null,null,"z"])");
}

TEST(JsonDocumentWrite, RootArrayOperations) {
    using Kind = JsonDocument::Kind;
    JsonDocument doc;
    doc.Reset(Kind::Array);
    // Reset to Array replaces the root with an empty array before elements are set.
    doc.SetElement(0, "33", true);
    EXPECT_EQ(doc.ToText(), "[33]");
    doc.Reset(Kind::Array);
    doc.SetElement(2, "x");
    EXPECT_EQ(doc.ToText(), R"([null,null,"x"])");
    doc.SetElement(0, "{\"UserName\":\"@u\"}", true);
    doc.SetElement(1, "not json", true);  // no change
    // Text that does not parse and a negative index both leave the array unchanged.
    doc.SetElement(-1, "x");              // no change
    EXPECT_EQ(doc.ToText(), R"([{"UserName":"@u"},null,"x"])");
    doc.RemoveElement(1);
    // RemoveElement shifts later elements down, and an index past the end changes nothing.
    doc.RemoveElement(7);
    EXPECT_EQ(doc.ToText(), R"([{"UserName":"@u"},"x"])");
    // Reset to String is ignored, so the two-element array stays.
    doc.Reset(Kind::String);  // no change
    EXPECT_EQ(doc.Length(), 2);
    doc.Reset(Kind::Object);
    EXPECT_EQ(doc.ToText(), "{}");

    // Without the flag, Push reads escapes, so the text \t is stored as a tab and written back as
    // \t.
    doc.Push("a\\tb", "list");
    doc.Push("{\"k\":1}", "list", true);
    doc.Push("{oops", "list", true);  // no change
    doc.Set("s", "text");
    // Pushing onto a non-array member replaces it with a one-element array, while a missing parent
    // path changes nothing.
    doc.Push("1", "s", true);       // a non-array is replaced by an array first
    doc.Push("x", "missing.path");  // no change
    EXPECT_EQ(doc.ToText(), R"({"list":["a\tb",{"k":1}],"s":[1]})");
    // Pushing at the root replaces a root that is not an array.
    doc.Push("r");  // the root is not an array: replaced
    EXPECT_EQ(doc.ToText(), R"(["r"])");

    doc.SetRoot("plain");
    EXPECT_EQ(doc.ToText(), R"("plain")");
    EXPECT_EQ(doc.TypeOf(), Kind::String);
    doc.SetRoot("[1,2]", true);
    EXPECT_EQ(doc.TypeOf(), Kind::Array);
    // With the flag set, text that does not parse leaves the root as it was.
    doc.SetRoot("{", true);  // no change
    EXPECT_EQ(doc.ToText(), "[1,2]");
    doc.Reset(Kind::Null);
    // Reset to Null gives an empty object, not a null root.
    EXPECT_EQ(doc.ToText(), "{}");
}

TEST(JsonDocumentCopies, ShareTheirValueButExtractedDocumentsDoNot) {
    JsonDocument doc;
    doc.Set("a", "1");
    // A copy shares the value, so a write through it shows in the original.
    JsonDocument same = doc;
    same.Set("b", "2");
    EXPECT_EQ(doc.ToText(), R"({"a":"1","b":"2"})");
    JsonDocument assigned;
    assigned = doc;
    assigned.Clear();
    EXPECT_EQ(doc.ToText(), "{}");

    ASSERT_TRUE(doc.Parse(R"({"o":{"k":1}})"));
    // GetDocument takes its own copy of the member, so changes to it stay out of doc, and a
    // missing member gives a null root.
    JsonDocument part = doc.GetDocument("o");
    part.Set("k", "changed");
    EXPECT_EQ(doc.GetText("o.k"), "1");
    EXPECT_EQ(part.GetText("k"), "changed");
    EXPECT_EQ(doc.GetDocument("nope").ToText(), "null");
}

}  // namespace
}  // namespace wxp
