/*
 * Checks WebSession on its own: how the web and push hosts are taken from the login redirect, and
 * that a new login overwrites only the fields it sets. It also checks that, while two threads keep
 * writing, readers on two others only ever get whole values.
 */
#include "wechat/web_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace wxp::wechat {
namespace {

// The last two entries are prefixes: the push host and the file host are each this prefix joined
// to the web host taken from the redirect.
const Endpoints kEndpoints{"login.localhost", "qr.localhost", "wx.localhost", "webpush.", "file."};

TEST(WebSession, HostsDerivedFromTheLoginRedirect) {
    struct Case {
        const char* redirect;
        const char* webHost;
        const char* pushHost;
    } cases[] = {
        {"https://wx2.localhost/cgi-bin/mmwebwx-bin/webwxnewloginpage?ticket=A@qr&uuid=Q==&scan=1",
         "wx2.localhost", "webpush.wx2.localhost"},
        {"https://wx.localhost:8443/cgi-bin/x?a=1", "wx.localhost:8443",
         "webpush.wx.localhost:8443"},
        {"no scheme/at all", "", "webpush."},
        {"https://host-without-path?x=1", "", "webpush."},
        {"", "", "webpush."},
    };
    for (const auto& c : cases) {
        WebSession session;
        session.SetLoginRedirect(c.redirect, kEndpoints);
        EXPECT_EQ(session.RedirectUrl(), c.redirect);
        EXPECT_EQ(session.WebHost(), c.webHost) << c.redirect;
        EXPECT_EQ(session.PushHost(), c.pushHost) << c.redirect;
        // The file host is the prefix plus the web host even when that host is empty, giving just
        // "file.".
        EXPECT_EQ(FileHostOf(kEndpoints, session.WebHost()), std::string("file.") + c.webHost);
    }
}

TEST(WebSession, ANewLoginOverwritesFieldsButEmptiesNothing) {
    WebSession session;
    session.SetOwnUserName("@old");
    session.SetCredentials({"1", "sid1", "@crypt_1", "pt1", "dt1"});
    session.SetChatsToRefresh("@@a,@@b,");
    // Sign-out, then a new QR code and a confirmed login: initialisation has not run yet.
    session.SetUuid("Q2==");
    session.CookieJar().Replace("mm_lang=zh_CN");
    session.SetLoginRedirect("https://wx.localhost/new", kEndpoints);
    EXPECT_EQ(session.OwnUserName(), "@old");
    EXPECT_EQ(session.Credentials().Sid, "sid1");
    // Taking the chats hands back the list and leaves it empty, as the next line checks.
    EXPECT_EQ(session.TakeChatsToRefresh(), "@@a,@@b,");
    EXPECT_EQ(session.ChatsToRefresh(), "");
}

// Readers on other threads must only ever see whole values (or the empty start value, when a
// reader runs before the first write), whichever writer came last; the thread sanitizer run
// checks that no access goes unguarded.
TEST(WebSession, ConcurrentReadersSeeWholeValues) {
    WebSession session;
    // The three lengths differ, so a read mixing two writes would match none of them and count as
    // bad.
    const std::vector<std::string> values = {std::string(3, 'a'), std::string(300, 'b'),
                                             std::string(70, 'c')};
    auto isWhole = [&](const std::string& v) {
        return v.empty() || std::find(values.begin(), values.end(), v) != values.end();
    };
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < 3000; ++i) {
                // The second writer is offset by one value, so both writers store different values
                // at the same time.
                const std::string& v = values[(i + w) % values.size()];
                session.SetSyncKeyText(v);
                // All five credential fields get the same value, so a reader seeing Uin differ
                // from PassTicket has caught a half-written set.
                session.SetCredentials({v, v, v, v, v});
                session.SetLoginRedirect("https://" + v + "/", kEndpoints);
                // Every cookie named "a" carries values[0], so whichever writer merged it last,
                // the final check finds that value.
                session.CookieJar().Merge(v.substr(0, 1) + "=" + v);
                session.LoginInProgress = (i % 2) == 0;
            }
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            while (!done) {
                const SessionCredentials c = session.Credentials();
                if (!isWhole(session.SyncKeyText()) || !isWhole(session.Skey()) ||
                    !isWhole(session.WebHost()) || c.Uin != c.PassTicket ||
                    !(session.PushHost().empty() ||
                      session.PushHost().substr(0, 8) == "webpush.")) {
                    ++bad;
                }
                (void)session.LoginInProgress.load();
            }
        });
    }
    // The writers are joined before done is set, so the readers keep checking during every write.
    threads[0].join();
    threads[1].join();
    done = true;
    threads[2].join();
    threads[3].join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(net::ReadCookie(session.CookieJar().Text(), "a"), values[0]);
}

}  // namespace
}  // namespace wxp::wechat
