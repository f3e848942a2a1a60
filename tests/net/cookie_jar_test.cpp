/*
 * Tests the cookie-string helpers that the session uses: pulling name=value pairs out of raw
 * Set-Cookie header lines, merging incoming pairs into a jar kept as one "; "-joined string, and
 * reading names and values. CookieJar's Replace and Merge are checked too, including many threads
 * merging at once without losing pairs.
 */
#include "net/cookie_jar.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace wxp::net {
namespace {

// Only headers named exactly Set-Cookie (any case) at the start of a line count, and only the
// first pair before ';' in each; a pair holding CR, LF or NUL is dropped by itself while the other
// pairs stay.
TEST(CookiesFromHeaders, TakesTheFirstPairOfEachSetCookieLine) {
    struct Case {
        const char* name;
        const char* headers;
        const char* cookies;
    } cases[] = {
        {"attributes dropped, order kept",
         "Content-Type: text/plain\r\nSet-Cookie: a=1; Path=/\r\nSet-Cookie: b=2; Secure",
         "a=1; b=2"},
        {"no Set-Cookie lines", "Content-Type: text/plain\r\nContent-Length: 2", ""},
        {"no headers at all", "", ""},
        {"a line cut short without ';' still yields its pair",
         "Set-Cookie: a=1; Path=/\r\nSet-Cookie:  short=x ", "a=1; short=x"},
        {"the header name is matched in any case", "set-cookie: lower=1\r\nSET-COOKIE: upper=2;",
         "lower=1; upper=2"},
        {"another header's value naming Set-Cookie sets nothing",
         "X-Note: Set-Cookie: wxsid=evil\r\nX-Set-Cookie: a=1\r\n Set-Cookie: b=2\r\n"
         "Set-Cookie2: c=3\r\nSet-Cookie: wxsid=good",
         "wxsid=good"},
        {"a pair with CR, LF or NUL is dropped alone",
         "Set-Cookie: a=1\r\nSet-Cookie: b=x\ry; Path=/\r\nSet-Cookie: c\n=1\r\n"
         "Set-Cookie: d=\x01ok",
         "a=1; d=\x01ok"},
        {"an empty pair is no cookie", "Set-Cookie: ; Path=/\r\nSet-Cookie:", ""},
        {"values may hold '=' and '/'", "Set-Cookie: t=gSd+/x=; Domain=.localhost", "t=gSd+/x="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CookiesFromHeaders(c.headers), c.cookies) << c.name;
    }
    // Kept out of the table because a C string ends at the embedded NUL; the size minus the
    // terminator keeps the whole literal, so "n=a\0b" is dropped and only "m=1" is left.
    constexpr char kNul[] = "Set-Cookie: n=a\0b\r\nSet-Cookie: m=1";
    const std::string nul(kNul, sizeof kNul - 1);
    EXPECT_EQ(CookiesFromHeaders(nul), "m=1");
}

// The incoming pairs come first in their own order, then the old pairs whose names they did not
// set; e.g. jar "b=1; c=3" with "a=1; b=2" gives "a=1; b=2; c=3". The value "deleted" removes the
// name on either side.
TEST(MergeCookies, IncomingPairsFirstThenOldOnesTheyDidNotSet) {
    struct Case {
        const char* name;
        const char* jar;
        const char* incoming;
        const char* merged;
    } cases[] = {
        {"incoming wins and leads", "b=1; c=3", "a=1; b=2", "a=1; b=2; c=3"},
        {"=deleted removes a cookie", "c=3; d=4", "c=deleted", "d=4"},
        {"merging nothing drops repeated pairs", "x=1; x=1; y=2", "", "x=1; y=2"},
        {"of old pairs with one name the first survives", "p=1; p=2", "q=0", "q=0; p=1"},
        {"spaces are removed, also inside values", "", "a= 1; b　=2", "a=1; b=2"},
        {"names are compared exactly", "A=1", "a=2", "a=2; A=1"},
        {"an old deleted pair also goes", "gone=deleted; kept=1", "", "kept=1"},
        {"empty into empty", "", "", ""},
        {"a pair with a line break is dropped, old or new", "a=1; b=\r2", "c=\n3; d=4", "d=4; a=1"},
        {"login redirect into the first-visit jar", "mm_lang=zh_CN",
         "wxuin=2123456789; wxsid=k2Rf8N; mm_lang=zh_CN; webwx_data_ticket=gSd+/x",
         "wxuin=2123456789; wxsid=k2Rf8N; mm_lang=zh_CN; webwx_data_ticket=gSd+/x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MergeCookies(c.jar, c.incoming), c.merged) << c.name;
    }
}

// CookieName trims spaces and stops at the first '='; RemoveDuplicateItems keeps the first of each
// repeated item and the original order.
TEST(CookieHelpers, NamesDuplicatesAndReading) {
    EXPECT_EQ(CookieName(" wxuin =42"), "wxuin");
    EXPECT_EQ(CookieName("flag"), "flag");
    EXPECT_EQ(CookieName("a=b=c"), "a");
    EXPECT_EQ(RemoveDuplicateItems("a; b; a; c; b", "; "), "a; b; c");
    EXPECT_EQ(RemoveDuplicateItems("", "; "), "");

    // ReadCookie matches whole names only, so "sid" does not hit "wxsid"; the value runs to the
    // next "; " or the end and may hold '='.
    struct Case {
        const char* jar;
        const char* name;
        const char* value;
    } cases[] = {
        {"x=1; y=2", "x", "1"},
        {"x=1; y=2", "y", "2"},  // the jar's last pair is read too
        {"wxuin=1; webwx_data_ticket=gSd+/x=; mm_lang=zh_CN", "webwx_data_ticket", "gSd+/x="},
        {"wxsid=abc; uin=9", "sid", ""},  // not the tail of a longer name
        {"wxsid=abc; uin=9", "uin", "9"},
        {"a=1", "b", ""},
        {"", "a", ""},
        {"e=", "e", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadCookie(c.jar, c.name), c.value) << c.jar << " / " << c.name;
    }
}

// Replace drops only the pair that holds a CR and keeps the rest, so the jar's text can still go
// out as one Cookie header.
TEST(CookieJar, ReplaceDropsPairsThatCannotGoOut) {
    CookieJar jar;
    jar.Replace("wxuin=1; wxsid=a\rb; mm_lang=zh_CN");
    EXPECT_EQ(jar.Text(), "wxuin=1; mm_lang=zh_CN");
    jar.Replace("wxuin=1; webwx_data_ticket=gSd+/x=");
    EXPECT_EQ(jar.Text(), "wxuin=1; webwx_data_ticket=gSd+/x=");
}

// Eight threads make 100 merges each; every merge adds a pair of its own and rewrites "shared".
// Afterwards all 800 pairs and the first jar's pair must be present, and "shared" only once.
TEST(CookieJar, ConcurrentMergesLoseNoPair) {
    CookieJar jar;
    jar.Replace("mm_lang=zh_CN");
    constexpr int kThreads = 8;
    constexpr int kMerges = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&jar, t] {
            for (int i = 0; i < kMerges; ++i) {
                // Each merge also renews a shared cookie, as every sync reply does.
                jar.Merge("t" + std::to_string(t) + "_" + std::to_string(i) +
                          "=v; shared=" + std::to_string(t));
                (void)jar.Text();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const std::string text = jar.Text();
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kMerges; ++i) {
            const std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
            ASSERT_EQ(ReadCookie(text, name), "v") << name;
        }
    }
    EXPECT_EQ(ReadCookie(text, "mm_lang"), "zh_CN");
    EXPECT_NE(ReadCookie(text, "shared"), "");
    // The second search starts just past the first match, so npos means "shared=" occurs exactly
    // once in the jar.
    EXPECT_EQ(text.find("shared=", text.find("shared=") + 1), std::string::npos);
}

}  // namespace
}  // namespace wxp::net
