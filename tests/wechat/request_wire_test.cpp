// Every request the program makes, byte for byte as it reaches the service: request line, header
// lines in their order, and body. The service (and anything between) compares these with what
// its own web page sends, so a change here is a change of behaviour, never a tidy-up.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "data/encoding.h"
#include "loopback_https.h"
#include "runtime/runtime.h"
#include "support/test_clocks.h"
#include "wechat/actions.h"
#include "wechat/contacts.h"
#include "wechat/login.h"
#include "wechat/message_sync.h"
#include "wechat/session_init.h"
#include "wechat/session_resume.h"
#include "wechat/sync_loop.h"

namespace wxp::wechat {
namespace {

using net::testing::RawHttpsServer;

// Builds a whole HTTP/1.1 200 reply. Content-Length is the body's byte count, so "JPEG" gives
// "Content-Length: 4". Each extra header must end in "\r\n", because the extras go in before the
// blank line that closes the head.
std::string Reply(std::string_view body, std::string_view extraHeaders = {}) {
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n";
    reply += extraHeaders;
    reply += "\r\n";
    reply += body;
    return reply;
}

// The fallback reply for any request that no branch of Respond names, such as the friend, member
// and remark actions.
const std::string kOk = "{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n}\n}\n";
const std::string kSent =
    "{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n}\n,\n\"MsgID\": \"55\",\n"
    "\"LocalID\": \"66\"\n}\n";
// A JSON fragment with no braces around it, holding four key/value pairs. It is spliced into both
// the init reply and the sync reply, so the sync key the client sends back stays the same
// throughout the transcript.
const std::string kSyncKey =
    "\"SyncKey\": {\n\"Count\": 4,\n\"List\": [{\n\"Key\": 1,\n\"Val\": 651\n}\n,{\n"
    "\"Key\": 2,\n\"Val\": 652\n}\n,{\n\"Key\": 3,\n\"Val\": 653\n}\n,{\n\"Key\": 1000,\n"
    "\"Val\": 1700000000\n}\n]\n}\n";

// Credentials with the characters each kind of escape treats differently: "+", "/" and "@" in
// the sid and skey, a pass ticket that arrives percent-encoded, and a data ticket with "+/".
const std::string kCredentialPage =
    "<error><ret>0</ret><message></message><skey>@crypt_5e1a9c2b_0f3d</skey>"
    "<wxsid>k2Rf+NwP/1Zt</wxsid><wxuin>2123456789</wxuin>"
    "<pass_ticket>q1w2%2BaSd%2Fq%3D</pass_ticket><isgrayscale>1</isgrayscale></error>";

// The init reply has no contacts and names "@self". Its ChatSet lists filehelper and @@aaa with a
// trailing comma. The head image address is relative, and Respond answers webwxgeticon with
// "HEAD".
std::string InitReply() {
    return "{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n}\n,\n\"Count\": 0,\n"
           "\"ContactList\": [],\n" +
           kSyncKey +
           ",\n\"User\": {\n\"Uin\": 2123456789,\n\"UserName\": \"@self\",\n"
           "\"NickName\": \"Me\",\n"
           "\"HeadImgUrl\": \"/cgi-bin/mmwebwx-bin/webwxgeticon?seq=1&username=@self&skey=@k\"\n"
           "}\n,\n\"ChatSet\": \"filehelper,@@aaa,\",\n\"SKey\": \"@k\"\n}\n";
}

// Answers each request as the service would, enough for every routine to go on to its next
// request.
std::string Respond(const std::string& head, int port) {
    // Only the request line is searched, and `has` matches anywhere in it. Each branch must
    // therefore test a part that no earlier branch's part also matches.
    const std::string line = head.substr(0, head.find("\r\n"));
    const auto has = [&line](std::string_view part) {
        return line.find(part) != std::string::npos;
    };
    // The redirect from the login poll points at the b host on the server's own port. This is why
    // `port` must be set before the first request arrives.
    const std::string host = "b.localhost:" + std::to_string(port);
    if (line.starts_with("GET / ")) {
        return Reply("<html></html>", "Set-Cookie: mm_lang=zh_CN; Path=/\r\n");
    }
    if (has("/jslogin")) {
        return Reply("window.QRLogin.code = 200; window.QRLogin.uuid = \"Qx7pLm2RvA==\";");
    }
    if (has("/qrcode/")) return Reply("JPEG");
    if (has("/mmwebwx-bin/login?")) {
        return Reply("window.code=200;\nwindow.redirect_uri=\"https://" + host +
                     "/cgi-bin/mmwebwx-bin/webwxnewloginpage?ticket=B3kq9TzW@qrticket_0&uuid="
                     "Qx7pLm2RvA==&lang=zh_CN&scan=1600000123\";");
    }
    // Sets the sid and data ticket cookies with "+" and "/" in them. Later request heads then show
    // how these reach the Cookie header unchanged or escaped.
    if (has("webwxnewloginpage")) {
        return Reply(kCredentialPage,
                     "Set-Cookie: wxuin=2123456789; Path=/\r\n"
                     "Set-Cookie: wxsid=k2Rf+NwP/1Zt; Path=/\r\n"
                     "Set-Cookie: webwx_data_ticket=gSdA+b/U; Path=/\r\n");
    }
    if (has("webwxinit")) return Reply(InitReply());
    if (has("webwxgeticon")) return Reply("HEAD");
    if (has("webwxgetcontact")) {
        return Reply(
            "{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n}\n,\n"
            "\"MemberCount\": 0,\n\"MemberList\": [],\n\"Seq\": 0\n}\n");
    }
    if (has("webwxbatchgetcontact")) {
        return Reply(
            "{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n}\n,\n"
            "\"Count\": 0,\n\"ContactList\": []\n}\n");
    }
    if (has("synccheck")) return Reply("window.synccheck={retcode:\"0\",selector:\"0\"}");
    if (has("webwxsync")) {
        return Reply(
            "{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n}\n,\n"
            "\"AddMsgCount\": 0,\n\"AddMsgList\": [],\n\"ModContactCount\": 0,\n"
            "\"ModContactList\": [],\n" +
            kSyncKey + ",\n\"SyncCheckKey\": {\n\"Count\": 0,\n\"List\": []\n}\n}\n");
    }
    if (has("webwxpushloginurl")) {
        return Reply(R"({"ret":"0","msg":"all ok","uuid":"Qx7pLm2RvA=="})");
    }
    // Tested before webwxuploadmedia, so a preflight OPTIONS to the upload address gets an empty
    // body rather than the upload reply.
    if (line.starts_with("OPTIONS ")) return Reply("");
    if (has("webwxuploadmedia")) {
        return Reply(
            "{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n}\n,\n"
            "\"MediaId\": \"@crypt_7b2e9d41_3c5a\",\n\"StartPos\": 5,\n"
            "\"CDNThumbImgHeight\": 0,\n\"CDNThumbImgWidth\": 0\n}\n");
    }
    if (has("webwxsendmsg")) return Reply(kSent);
    return Reply(kOk);
}

// Runs of one byte at least this long (a picture's bytes) are written as their length.
std::string CollapseRuns(const std::string& text) {
    // Example: 70 'P's become "<70 x 'P'>", while a run of 63 stays as it is. The large picture's
    // bytes collapse this way, so the transcript stays readable. `end` always moves at least one
    // past `i`, so the loop ends.
    constexpr std::size_t kLongRun = 64;
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = i;
        while (end < text.size() && text[end] == text[i]) ++end;
        if (end - i >= kLongRun) {
            out += "<" + std::to_string(end - i) + " x '" + text[i] + "'>";
        } else {
            out.append(text, i, end - i);
        }
        i = end;
    }
    return out;
}

// What varies from run to run, put in words: the port, the random device ids, message id
// endings and "rr", the sync check's random offset, and the upload form's GBK date words.
std::string Normalized(std::string text, int port) {
    // Runs are collapsed first, so the regexes below scan a short text. The GBK bytes are replaced
    // with the same words in UTF-8, which keeps the stored transcript readable as UTF-8.
    text = CollapseRuns(text);
    const std::string gbkWords = Utf8ToGbk("中国标准时间");
    for (std::size_t at = text.find(gbkWords); at != std::string::npos;
         at = text.find(gbkWords, at)) {
        text.replace(at, gbkWords.size(), "中国标准时间");
    }
    const std::string portText = "localhost:" + std::to_string(port);
    // The search resumes at `at` itself. The inserted "localhost:PORT" cannot match
    // "localhost:<digits>", so no text is replaced twice.
    for (std::size_t at = text.find(portText); at != std::string::npos;
         at = text.find(portText, at)) {
        text.replace(at, portText.size(), "localhost:PORT");
    }
    // Example: "LocalID":"17000000000001234" becomes "LocalID":"1700000000000<rand>". The first 13
    // digits stay compared, and only the last four are masked.
    const std::pair<std::regex, const char*> masks[] = {
        {std::regex(R"((DeviceID":"|deviceid=)e[0-9]{15})"), "$1e<device>"},
        {std::regex(R"(("LocalID":"|"ClientMsgId":")([0-9]{13})[0-9]{4}")"), "$1$2<rand>\""},
        {std::regex(R"("rr":[0-9]+)"), "\"rr\":<rr>"},
        {std::regex(R"((synccheck\?[^ ]*&_=)[0-9]+)"), "$1<t-n>"},
    };
    for (const auto& [pattern, replacement] : masks) {
        text = std::regex_replace(text, pattern, replacement);
    }
    return text;
}

// Head and body are normalized separately. A body is therefore never mistaken for part of the
// head, and each request is preceded by the marker that Requests splits on.
std::string Transcript(const std::vector<RawHttpsServer::Received>& received, int port) {
    std::string out;
    for (const auto& r : received) {
        out += "=== request\n" + Normalized(r.head, port) + "\n--- body\n" +
               Normalized(r.body, port) + "\n";
    }
    return out;
}

// The transcript split at its request markers, so that a difference names the request.
std::vector<std::string> Requests(const std::string& transcript) {
    std::vector<std::string> pieces;
    const std::string marker = "=== request\n";
    std::size_t at = transcript.find(marker);
    while (at != std::string::npos) {
        const std::size_t next = transcript.find(marker, at + marker.size());
        // For the last piece `next` is npos, which substr reads as "to the end". Any text before
        // the first marker is dropped.
        pieces.push_back(transcript.substr(at, next == std::string::npos ? next : next - at));
        at = next;
    }
    return pieces;
}

std::string ReadFile(const std::string& path) {
    // Read in binary so the "\r\n" line ends in the expected file are kept byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RequestWire, EveryRequestGoesOutAsItAlwaysHas) {
    int port = 0;
    // The port is 0 until the server has one. The responder reads `port` by reference, so it sees
    // the value set just below.
    RawHttpsServer raw(
        "", {.keepAlive = false, .dropIf = {}, .respond = [&port](const std::string& head) {
                 return Respond(head, port);
             }});
    port = raw.Port();

    WebSession session;
    test::InstantClock clock;
    domain::Model model;
    runtime::Workers workers{clock};
    runtime::Runtime runtime{clock, model, workers};
    const std::string a = "a.localhost:" + std::to_string(port);
    const std::string b = "b.localhost:" + std::to_string(port);
    // No push or file prefixes: the test's certificate names a.localhost and b.localhost only.
    WeChatContext ctx{session, Endpoints{a, b, a, "", "", {}}, runtime};

    // The calls run in a fixed order, and each result is asserted. The transcript's request order
    // is therefore this order, and the stored file must list the requests in the same sequence.
    ASSERT_EQ(RequestQrCode(ctx), "JPEG");
    std::string avatar;
    ASSERT_EQ(PollLoginState(ctx, avatar), "200");
    std::string nick;
    std::string head;
    ASSERT_TRUE(InitSession(ctx, nick, head));
    model.running.SetSession(domain::SessionState::Resuming);
    std::vector<domain::Contact> contacts;
    ASSERT_EQ(LoadContacts(ctx, contacts), 1);
    BatchGetContacts(ctx, "@@aaa,@friend,@@bbb");
    ASSERT_EQ(SyncCheck(ctx), 0);
    std::vector<IncomingMessage> messages;
    ASSERT_EQ(SyncMessages(ctx, messages), 1);
    ASSERT_EQ(RequestPushLogin(ctx), PushLogin::Started);

    // A quote, a backslash and a newline, which show how text is escaped in the send body.
    std::string text = "hi \"you\"\\\nline";
    EXPECT_TRUE(SendText(ctx, text, "@self", "@friend").Ok());
    EXPECT_TRUE(AcceptFriend(ctx, "@asker", "v2_ticket@stranger").Ok());
    EXPECT_TRUE(SendImage(ctx, "@friend", "PICTURE").Ok());
    // Three bytes more than kUploadChunkBytes, one picture larger than the chunk size.
    EXPECT_TRUE(SendImage(ctx, "@friend", std::string(kUploadChunkBytes + 3, 'P')).Ok());
    EXPECT_TRUE(InviteMember(ctx, "@friend", "@@aaa").Ok());
    // A non-ASCII remark, to show how such text is encoded.
    EXPECT_TRUE(SetRemarkName(ctx, "@friend", "老王").Ok());

    const std::string actual = Transcript(raw.AllReceived(), port);
    // For reading a difference whole: the transcript as this run made it.
    if (const char* out = std::getenv("WXP_REQUEST_WIRE_OUT")) std::ofstream(out) << actual;
    const std::vector<std::string> got = Requests(actual);
    const std::vector<std::string> want =
        Requests(ReadFile(WXP_WECHAT_DATA_DIR "/request_wire.txt"));
    // A missing or extra request stops the test at the count. Otherwise each request is compared
    // on its own and named by its index.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i]) << "request " << i;
}

}  // namespace
}  // namespace wxp::wechat
