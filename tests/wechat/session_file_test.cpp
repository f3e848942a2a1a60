/*
 * Tests how a login session is kept on disk. WriteSessionFile writes it through an atomic replace
 * into a file with mode 0600. ReadSessionFile returns nothing for a missing, cut-off, wrongly
 * typed, out-of-range or unusable file, and gives the reason through an optional problem string.
 * ParseSessionText does the same checks on text alone. RestoreSession and CaptureSession carry a
 * SavedSession into a WebSession and back out of it, and MakeDirectories creates private
 * directories.
 */
#include "wechat/session_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "data/atomic_file.h"
#include "support/temp_dir.h"

namespace wxp::wechat {
namespace {

namespace fs = std::filesystem;

// Every member is filled, so the sample is usable. The cookie text holds "+", "/", "=", a
// backslash and a quote, which must survive JSON escaping. savedAt is a millisecond count that
// must come back exact.
SavedSession SampleSession() {
    SavedSession saved;
    saved.cookies = "wxuin=1234; wxsid=AbC+/=; webwx_data_ticket=gSd\\\"q";
    saved.redirectUrl = "https://wx2.qq.com/cgi-bin/mmwebwx-bin/webwxnewloginpage?ticket=x";
    saved.webHost = "wx2.qq.com";
    saved.pushHost = "webpush.wx2.qq.com";
    saved.credentials = {"1234", "AbC+/=", "@crypt_5a_k", "P%2Bq", "gSd"};
    saved.ownUserName = "@own";
    saved.syncKey = "1_700|2_701";
    saved.savedAt = std::chrono::system_clock::time_point(std::chrono::milliseconds(1797000000123));
    return saved;
}

TEST(SessionFileTest, RoundTripsEveryValueInAPrivateFile) {
    test::TempDir dir;
    const std::string path = (dir.Path() / "session.json").string();
    ASSERT_TRUE(WriteSessionFile(path, SampleSession()));

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Masked with 0777, so only the permission bits are compared.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The directory must hold session.json alone, so nothing used to write it atomically stays
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
        << "no temporary file is left beside it";

    const auto read = ReadSessionFile(path);
    ASSERT_TRUE(read);
    const SavedSession expected = SampleSession();
    EXPECT_EQ(read->cookies, expected.cookies);
    EXPECT_EQ(read->redirectUrl, expected.redirectUrl);
    EXPECT_EQ(read->pushHost, expected.pushHost);
    EXPECT_EQ(read->credentials.Skey, expected.credentials.Skey);
    EXPECT_EQ(read->credentials.PassTicket, expected.credentials.PassTicket);
    EXPECT_EQ(read->credentials.DataTicket, expected.credentials.DataTicket);
    EXPECT_EQ(read->ownUserName, expected.ownUserName);
    EXPECT_EQ(read->syncKey, expected.syncKey);
    EXPECT_EQ(read->savedAt, expected.savedAt);

    // A rewrite replaces the file whole and keeps it private.
    ::chmod(path.c_str(), 0644);
    SavedSession changed = expected;
    changed.syncKey = "1_800";
    ASSERT_TRUE(WriteSessionFile(path, changed));
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadSessionFile(path)->syncKey, "1_800");

    EXPECT_TRUE(DeleteSessionFile(path));
    EXPECT_FALSE(fs::exists(path));
    // Deleting an absent file still reports success, so a second delete is harmless.
    EXPECT_TRUE(DeleteSessionFile(path)) << "a missing file is already deleted";
}

TEST(SessionFileTest, AnythingButAWholeUsableSessionReadsAsNone) {
    test::TempDir dir;
    const std::string path = (dir.Path() / "session.json").string();
    EXPECT_FALSE(ReadSessionFile(path)) << "missing";

    ASSERT_TRUE(WriteSessionFile(path, SampleSession()));
    std::string whole;
    {
        std::ifstream in(path);
        whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The version edit replaces the 12 characters of "\"version\": 1". The sid edit turns the 7
    // characters of "\"sid\": " into "\"sid\": 5, \"x\": ", so sid becomes the number 5 and its
    // old text moves under an extra member "x".
    const std::string broken[] = {
        whole.substr(0, whole.size() / 2),  // cut off
        "[]",                               // not an object
        std::string(whole).replace(whole.find("\"version\": 1"), 12, "\"version\": 9"),
        std::string(whole).replace(whole.find("\"sid\": "), 7, "\"sid\": 5, \"x\": "),
    };
    for (const std::string& text : broken) {
        // Written raw, without WriteSessionFile, so the broken text reaches the disk as it is.
        ASSERT_TRUE(WriteFileAtomically(path, text));
        EXPECT_FALSE(ReadSessionFile(path)) << text;
    }
}

// Each member emptied: without where to go (the web host) and who to be there (uin, sid, skey)
// there is nothing to resume; the others a resume can do without or gets anew.
TEST(SessionFileTest, EachMemberEmptiedIsUsableOrNot) {
    test::TempDir dir;
    const std::string path = (dir.Path() / "session.json").string();
    // The lambdas capture nothing, so each converts to the plain function pointer in the table.
    const struct {
        const char* member;
        void (*empty)(SavedSession&);
        bool usable;
    } cases[] = {
        {"webHost", [](SavedSession& s) { s.webHost.clear(); }, false},
        {"uin", [](SavedSession& s) { s.credentials.Uin.clear(); }, false},
        {"sid", [](SavedSession& s) { s.credentials.Sid.clear(); }, false},
        {"skey", [](SavedSession& s) { s.credentials.Skey.clear(); }, false},
        {"cookies", [](SavedSession& s) { s.cookies.clear(); }, true},
        {"redirectUrl", [](SavedSession& s) { s.redirectUrl.clear(); }, true},
        {"pushHost", [](SavedSession& s) { s.pushHost.clear(); }, true},
        {"passTicket", [](SavedSession& s) { s.credentials.PassTicket.clear(); }, true},
        {"dataTicket", [](SavedSession& s) { s.credentials.DataTicket.clear(); }, true},
        {"ownUserName", [](SavedSession& s) { s.ownUserName.clear(); }, true},
        {"syncKey", [](SavedSession& s) { s.syncKey.clear(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        SavedSession saved = SampleSession();
        c.empty(saved);
        EXPECT_EQ(saved.Usable(), c.usable);
        // Writing succeeds even for an unusable session; only reading refuses it.
        ASSERT_TRUE(WriteSessionFile(path, saved));
        std::string problem;
        const std::optional<SavedSession> read = ReadSessionFile(path, &problem);
        EXPECT_EQ(read.has_value(), c.usable);
        // A usable read leaves the problem empty. An unusable one is reported with this exact
        // text.
        EXPECT_EQ(problem, c.usable ? "" : "no usable session");
    }
}

// A member of another type or out of range makes the file unreadable, said with a reason, and
// nothing throws (the file is read on the login worker).
TEST(SessionFileTest, WrongTypesAndRangesAreUnreadableNeverAThrow) {
    test::TempDir dir;
    const std::string path = (dir.Path() / "session.json").string();
    ASSERT_TRUE(WriteSessionFile(path, SampleSession()));
    const std::string whole = *ReadWholeFile(path, kSmallFileLimit);
    // Finds the member's first `"name": `, skips the name plus its two quotes, colon and space,
    // and replaces everything up to the next comma or newline. Example: in `"version": 1,` only
    // the 1 is replaced.
    const auto with = [&whole](const std::string& member, const std::string& value) {
        const std::size_t at = whole.find("\"" + member + "\": ");
        const std::size_t from = at + member.size() + 4;
        const std::size_t end = whole.find_first_of(",\n", from);
        return std::string(whole).replace(from, end - from, value);
    };
    // Text, null, array, object, a fraction, a negative number, a boolean, 2^64+1 and a huge
    // double. Each is tried in each of three members, and each must give a reason rather than a
    // throw.
    const std::string values[] = {
        "\"1\"", "null", "[]", "{}", "1.0", "-1", "true", "18446744073709551617", "1e300"};
    for (const std::string& value : values) {
        for (const std::string member : {"version", "savedAt", "sid"}) {
            if (member == "sid" && value.front() == '"') continue;  // text is what a sid is
            const std::string text = with(member, value);
            std::string problem;
            EXPECT_FALSE(ParseSessionText(text, &problem)) << member << "=" << value;
            EXPECT_FALSE(problem.empty()) << member << "=" << value;
        }
    }
    // Values that are well-formed integers but out of range each get the same reason. This
    // includes one past 4102444800000, which itself is accepted as the upper limit, and a negative
    // time.
    for (const std::string savedAt :
         {"9223372036854775807", "18446744073709551615", "4102444800001", "-1797000000123"}) {
        std::string problem;
        EXPECT_FALSE(ParseSessionText(with("savedAt", savedAt), &problem)) << savedAt;
        EXPECT_EQ(problem, "savedAt out of range") << savedAt;
    }
    EXPECT_TRUE(ParseSessionText(with("savedAt", "4102444800000"))) << "the latest allowed";

    // A missing file is no problem to report; a device in its place is.
    std::string problem = "stale";
    EXPECT_FALSE(ReadSessionFile((dir.Path() / "absent.json").string(), &problem));
    EXPECT_EQ(problem, "");
    fs::remove(path);
    // The path now resolves to a device, which is refused as not a regular file.
    fs::create_symlink("/dev/zero", path);
    EXPECT_FALSE(ReadSessionFile(path, &problem));
    EXPECT_EQ(problem, "not a regular file");
}

TEST(SessionFileTest, CaptureAndRestoreCarryTheSessionAcross) {
    WebSession before;
    const Endpoints endpoints{"login.wx.qq.com", "login.weixin.qq.com", "wx.qq.com", "webpush.",
                              "file."};
    // The web and push hosts come from the saved session, not from the endpoints, and the cookie
    // jar text comes back exactly as saved.
    RestoreSession(before, SampleSession(), endpoints);
    EXPECT_EQ(before.WebHost(), "wx2.qq.com");
    EXPECT_EQ(before.PushHost(), "webpush.wx2.qq.com");
    EXPECT_EQ(before.CookieJar().Text(), SampleSession().cookies);

    const SavedSession captured = CaptureSession(before, SampleSession().savedAt);
    EXPECT_EQ(captured.credentials.Sid, "AbC+/=");
    EXPECT_EQ(captured.syncKey, "1_700|2_701");
    EXPECT_EQ(captured.ownUserName, "@own");
}

TEST(AtomicFileTest, MakesPrivateDirectoriesAndRefusesWhatItCannotWrite) {
    test::TempDir dir;
    const std::string nested = (dir.Path() / "a" / "b").string();
    ASSERT_TRUE(MakeDirectories(nested));
    struct stat info {};
    ASSERT_EQ(::stat(nested.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // WriteFileAtomically does not create missing parent directories, so a write into one fails.
    EXPECT_FALSE(WriteFileAtomically((dir.Path() / "missing" / "f").string(), "x"));
}

}  // namespace
}  // namespace wxp::wechat
