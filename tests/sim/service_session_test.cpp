/*
 * Exercises a signed-in session against the simulated service: init and sync, the held sync check,
 * sending texts and images, friend requests, invitations, remark changes, credential refusals and
 * injected faults. SimSessionTest adds only SyncCheck; the rest comes from the SignedInSimTest
 * fixture through s (the client session) and service. Sync keys are threaded by hand: each sync
 * reply yields the key for the next call, and a stale key replays the same news. Effects are read
 * from the service's records of sends, uploads, verifications, invitations and requests rather
 * than trusted from the replies.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "https_client.h"
#include "signed_in_fixture.h"
#include "sim/service.h"

namespace wxp::sim::test {
namespace {

using namespace std::chrono_literals;

// Replies are pretty-printed, so success is found by this text prefix of the BaseResponse instead
// of by parsing; any non-zero Ret such as 1101 fails to match.
constexpr const char* kOk = "{\n\"Ret\": 0";

class SimSessionTest : public SignedInSimTest {
  protected:
    // Each '|' in the key and '@' in the skey is percent-encoded before going into the query:
    // "1_100|2_200" becomes "1_100%7C2_200" and "@crypt_x" becomes "%40crypt_x". Each find
    // restarts from the start, and the loop ends because every replacement removes one match.
    HttpResult SyncCheck(const std::string& key, const std::string& skey) {
        std::string k = key;
        for (auto p = k.find('|'); p != std::string::npos; p = k.find('|')) k.replace(p, 1, "%7C");
        std::string sk = skey;
        for (auto p = sk.find('@'); p != std::string::npos; p = sk.find('@'))
            sk.replace(p, 1, "%40");
        return s->Get("https://webpush." + s->webHost +
                      "/cgi-bin/mmwebwx-bin/synccheck?r=1&skey=" + sk + "&sid=" + s->sid +
                      "&uin=" + s->uin + "&deviceid=e1&synckey=" + k + "&_=2");
    }
};

TEST_F(SimSessionTest, InitThenMessageRoundTrip) {
    const HttpResult init = Init();
    ASSERT_NE(init.body.find(kOk), std::string::npos) << init.body.substr(0, 200);
    EXPECT_TRUE(init.SetCookies().empty());
    const Json j = Json::parse(init.body);
    EXPECT_EQ(j["User"]["UserName"], std::string(sample::kSelf));
    // The init reply already holds a four-part sync key, and its text starts the chain of keys
    // used below.
    EXPECT_EQ(j["SyncKey"]["Count"], 4);
    EXPECT_EQ(j["ChatSet"].get<std::string>().rfind("filehelper,", 0), 0u);
    std::string key = s->SyncKeyText(init.body);

    // The first sync carries the phone's conversation list.
    EXPECT_EQ(SyncCheck(key, s->skey).body, "window.synccheck={retcode:\"0\",selector:\"2\"}");
    // The first sync carries the conversation-list notice: one status message of type 51 with code
    // 4 whose user names include the family group.
    HttpResult sync = Sync(key);
    ASSERT_NE(sync.body.find(kOk), std::string::npos);
    Json reply = Json::parse(sync.body);
    ASSERT_EQ(reply["AddMsgList"].size(), 1u);
    EXPECT_EQ(reply["AddMsgList"][0]["MsgType"], 51);
    EXPECT_EQ(reply["AddMsgList"][0]["StatusNotifyCode"], 4);
    EXPECT_NE(reply["AddMsgList"][0]["StatusNotifyUserName"].get<std::string>().find(
                  std::string(sample::kGroupFamily)),
              std::string::npos);
    std::vector<std::string> names;
    for (const auto& pair : sync.SetCookies()) names.push_back(pair.substr(0, pair.find('=')));
    // The cookie names a sync sets are compared in exact order.
    EXPECT_EQ(names, (std::vector<std::string>{"wxloadtime", "wxpluginkey", "wxuin", "wxsid",
                                               "webwx_data_ticket"}));
    const std::string next = s->SyncKeyText(sync.body);
    // A sync that delivered news hands back a different key, which must replace the old one for
    // the next call.
    EXPECT_NE(next, key);
    key = next;

    // Nothing new: the check is held, then answers selector 0.
    EXPECT_EQ(SyncCheck(key, s->skey).body, "window.synccheck={retcode:\"0\",selector:\"0\"}");

    const std::string id =
        service->QueueFriendText(std::string(sample::kFriendLin), "在吗？周六一起去吧");
    EXPECT_EQ(SyncCheck(key, s->skey).body, "window.synccheck={retcode:\"0\",selector:\"2\"}");
    sync = Sync(key);
    reply = Json::parse(sync.body);
    ASSERT_EQ(reply["AddMsgCount"], 1);
    EXPECT_EQ(reply["AddMsgList"][0]["MsgId"], id);
    EXPECT_EQ(reply["AddMsgList"][0]["FromUserName"], std::string(sample::kFriendLin));
    EXPECT_EQ(reply["AddMsgList"][0]["Content"], "在吗？周六一起去吧");
    // A stale key gets the same news again; the new key has moved past it.
    EXPECT_EQ(Json::parse(Sync(key).body)["AddMsgCount"], 1);
    // Moving to the key from that reply leaves nothing to fetch, while the older key would deliver
    // the message again.
    key = s->SyncKeyText(sync.body);
    EXPECT_EQ(Json::parse(Sync(key).body)["AddMsgCount"], 0);

    // The newline, backslash and quotes must arrive unchanged, which tests the JSON escaping in
    // both directions.
    const HttpResult sent = SendText(std::string(sample::kFriendLin), "好的\n周六见 \\ \"引号\"");
    EXPECT_NE(sent.body.find(kOk), std::string::npos);
    // Records are read only after the request has been seen, so the check does not race the server
    // thread.
    ASSERT_TRUE(service->WaitForRequest("webwxsendmsg", 1s));
    const auto texts = service->SentTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].to, sample::kFriendLin);
    EXPECT_EQ(texts[0].content, "好的\n周六见 \\ \"引号\"");
    EXPECT_EQ(texts[0].localId, "16000000000001234");

    // A watcher that has seen the first record reads only the ones after it.
    EXPECT_TRUE(service->SentTexts(1).empty());
    SendText(std::string(sample::kFriendLin), "第二条");
    // The third argument makes the wait last until the second send request has arrived.
    ASSERT_TRUE(service->WaitForRequest("webwxsendmsg", 1s, 2));
    const auto newer = service->SentTexts(1);
    ASSERT_EQ(newer.size(), 1u);
    EXPECT_EQ(newer[0].content, "第二条");
    // SentTexts(n) skips the first n records, so asking past the end gives an empty list rather
    // than an error.
    EXPECT_TRUE(service->SentTexts(3).empty());
}

// A held send is received at once but answered only on release, and then takes effect.
TEST_F(SimSessionTest, HeldSendIsAnsweredAndTakesEffectOnRelease) {
    // While sends are held, the request is taken in but neither answered nor recorded. The sender
    // therefore runs on its own thread, and the main thread waits until exactly one send is
    // parked.
    service->HoldSends();
    std::thread sender([&] {
        EXPECT_NE(SendText(std::string(sample::kFriendLin), "稍等").body.find("\"Ret\": 0,"),
                  std::string::npos);
    });
    ASSERT_TRUE(service->WaitFor([&] { return service->HeldSends() == 1; }, 5s));
    EXPECT_TRUE(service->SentTexts().empty());
    // Releasing lets the parked send be answered and recorded; joining first makes the counts
    // below final.
    service->HoldSends(false);
    sender.join();
    EXPECT_EQ(service->HeldSends(), 0u);
    ASSERT_EQ(service->SentTexts().size(), 1u);
    EXPECT_EQ(service->SentTexts()[0].content, "稍等");
}

TEST_F(SimSessionTest, WrongOrStaleCredentialsAreRefused) {
    std::string key = s->SyncKeyText(Init().body);
    key = s->SyncKeyText(Sync(key).body);  // the status notice
    const std::string right = s->skey;
    // Any skey other than the one issued at login is refused with 1101 on send, sync and contact
    // list, and the sync check gives retcode 1101.
    s->skey = "@crypt_00000000_00000000000000000000000000000000";
    EXPECT_NE(SendText(std::string(sample::kFriendLin), "x").body.find("\"Ret\": 1101,"),
              std::string::npos);
    EXPECT_NE(Sync(key).body.find("\"Ret\": 1101,"), std::string::npos);
    EXPECT_NE(s->Get(s->WebUrl("webwxgetcontact?lang=zh_CN&pass_ticket=" + s->passTicket +
                               "&r=1&seq=0&skey=" + s->skey))
                  .body.find("\"Ret\": 1101,"),
              std::string::npos);
    EXPECT_EQ(SyncCheck(key, s->skey).body, "window.synccheck={retcode:\"1101\",selector:\"0\"}");
    s->skey = right;

    // Missing cookies, missing pass_ticket.
    const auto cookies = s->cookies;
    // Without cookies, init answers 1100 and the sync check 1102; the cookies are then put back so
    // later steps are unaffected.
    s->cookies.clear();
    EXPECT_NE(Init().body.find("\"Ret\": 1100,"), std::string::npos);
    EXPECT_EQ(SyncCheck(key, s->skey).body, "window.synccheck={retcode:\"1102\",selector:\"0\"}");
    s->cookies = cookies;
    // This request URL carries no pass_ticket, and the reply is -14.
    EXPECT_NE(s->Post(s->WebUrl("webwxinit?r=1"), "{" + s->BaseRequest(true) + "}")
                  .body.find("\"Ret\": -14,"),
              std::string::npos);
    // The right credentials on another web host.
    const std::string host = s->webHost;
    // Credentials tied to the session's own web host get Ret 1 on the default host. Init
    // succeeding again afterwards shows none of these refusals ended the session.
    s->webHost = service->Settings().defaultWebHost;
    EXPECT_NE(Init().body.find("\"Ret\": 1,"), std::string::npos);
    s->webHost = host;
    EXPECT_NE(Init().body.find(kOk), std::string::npos);

    // Signed out on the phone: the held check wakes with 1101, everything else refuses.
    service->SetSyncCheckHold(20s);
    std::thread phone([&] {
        service->WaitFor(
            [&] {
                // SignOut is issued only once the latest synccheck request is recorded but not yet
                // handled, so it lands while the check is held.
                const auto r = service->RequestsTo("synccheck");
                return !r.empty() && !r.back().handled;
            },
            5s);
        service->SignOut();
    });
    // The held check is woken by the sign-out with retcode 1101, and later sends are refused the
    // same way.
    EXPECT_EQ(SyncCheck(key, s->skey).body, "window.synccheck={retcode:\"1101\",selector:\"0\"}");
    phone.join();
    EXPECT_NE(SendText(std::string(sample::kFriendLin), "x").body.find("\"Ret\": 1101,"),
              std::string::npos);
    EXPECT_FALSE(service->SignedIn());
}

TEST_F(SimSessionTest, PictureUploadThenImageMessage) {
    // An 8-byte PNG signature followed by filler bytes, so the upload and the sent image can be
    // compared byte for byte.
    const std::string picture = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, '\x07');
    HttpCall preflight;
    preflight.method = "OPTIONS";
    preflight.url = "https://file." + service->Settings().defaultWebHost +
                    "/cgi-bin/mmwebwx-bin/webwxuploadmedia?f=json";
    // The CORS preflight to the file host must allow the default web host as origin.
    const HttpResult options = Perform(preflight, service->CaPem());
    EXPECT_EQ(options.status, 200);
    EXPECT_EQ(options.Headers("Access-Control-Allow-Origin"),
              std::vector<std::string>{"https://" + service->Settings().defaultWebHost});

    // The upload must carry the webwx_data_ticket cookie value; at() throws if login did not set
    // it.
    const std::string ticket = s->cookies.at("webwx_data_ticket");
    const HttpResult upload = Upload({.whole = picture, .part = picture, .ticket = ticket});
    ASSERT_NE(upload.body.find(kOk), std::string::npos) << upload.body;
    const Json reply = Json::parse(upload.body);
    const std::string mediaId = reply["MediaId"];
    EXPECT_EQ(mediaId.rfind("@crypt_", 0), 0u);
    // MediaId starts with "@crypt_", and StartPos reports the full picture size for a one-request
    // upload.
    EXPECT_EQ(reply["StartPos"], picture.size());
    // The raw multipart body is what the record keeps.
    const auto uploads = service->RequestsTo("webwxuploadmedia");
    // The request record keeps the raw multipart body, so the picture bytes appear in it verbatim
    // under the fixed boundary.
    EXPECT_EQ(uploads.back().Header("Content-Type"),
              "multipart/form-data; boundary=----WebKitFormBoundaryRVBoUr68fsPbK733");
    EXPECT_NE(uploads.back().body.find(picture), std::string::npos);

    // A wrong MD5 is refused with Ret 1 and a wrong ticket with 1100.
    EXPECT_NE(
        Upload({.whole = picture, .part = picture, .md5 = Md5("other")}).body.find("\"Ret\": 1,"),
        std::string::npos);
    EXPECT_NE(
        Upload({.whole = picture, .part = picture, .ticket = "wrong"}).body.find("\"Ret\": 1100,"),
        std::string::npos);

    EXPECT_NE(SendImage(mediaId, std::string(sample::kFriendLin)).body.find(kOk),
              std::string::npos);
    // An unknown MediaId is refused with -1 and leaves no record, so only the first image is
    // listed.
    EXPECT_NE(SendImage("@crypt_00000000_0000", std::string(sample::kFriendLin))
                  .body.find("\"Ret\": -1,"),
              std::string::npos);
    const auto images = service->SentImages();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].to, sample::kFriendLin);
    EXPECT_EQ(images[0].mediaId, mediaId);
    EXPECT_EQ(images[0].bytes, picture);
}

TEST_F(SimSessionTest, FriendRequestAcceptedInvitationsAndRemarks) {
    std::string key = s->SyncKeyText(Init().body);
    key = s->SyncKeyText(Sync(key).body);  // the status notice
    FriendRequest request;
    // Spaces and the emoji span in the nickname must come back verbatim in the request and in the
    // later notice.
    request.nickName = "赵 一 鸣<span class=\"emoji emoji1f604\"></span>";
    request.greeting = "我是赵一鸣，在爬山群看到你";
    const std::string asker = service->QueueFriendRequest(request);
    HttpResult sync = Sync(key);
    key = s->SyncKeyText(sync.body);
    const Json msg = Json::parse(sync.body)["AddMsgList"][0];
    EXPECT_EQ(msg["MsgType"], 37);
    EXPECT_EQ(msg["FromUserName"], "fmessage");
    EXPECT_EQ(msg["RecommendInfo"]["UserName"], asker);
    EXPECT_EQ(msg["RecommendInfo"]["NickName"], request.nickName);
    // The request arrives as type 37 from "fmessage", with its XML content HTML-escaped.
    EXPECT_EQ(msg["Content"].get<std::string>().rfind("&lt;msg fromusername=\"", 0), 0u);
    const std::string ticket = msg["RecommendInfo"]["Ticket"];

    auto verify = [&](const std::string& user, const std::string& t) {
        Json body = Json::parse("{" + s->BaseRequest() + "}");
        body["Opcode"] = 3;
        body["VerifyUserListSize"] = 1;
        body["VerifyContent"] = "";
        body["SceneListCount"] = 1;
        body["skey"] = s->skey;
        body["SceneList"] = {33};
        body["VerifyUserList"] = {{{"Value", user}, {"VerifyUserTicket", t}}};
        // Clients encode the already encoded ticket once more here.
        std::string pass;
        // Each '%' of the already encoded pass_ticket becomes "%25", so "a%2Bb" is sent as
        // "a%252Bb".
        for (char c : s->passTicket) pass += c == '%' ? std::string("%25") : std::string(1, c);
        return s->Post(s->WebUrl("webwxverifyuser?r=1&pass_ticket=" + pass), body.dump());
    };
    EXPECT_NE(verify(asker, "v2_forged@stranger").body.find("\"Ret\": -1,"), std::string::npos);
    // A forged ticket is refused with -1 and the real one accepted. Both calls are recorded, which
    // is why two VerifyCalls are expected and the second has ret 0.
    EXPECT_NE(verify(asker, ticket).body.find(kOk), std::string::npos);
    EXPECT_NE(service->AccountSnapshot().Find(asker), nullptr);
    sync = Sync(key);
    key = s->SyncKeyText(sync.body);
    const Json added = Json::parse(sync.body);
    // After the accept, the next sync brings a type 10000 notice naming the new friend and the
    // contact in ModContactList.
    EXPECT_EQ(added["AddMsgList"][0]["MsgType"], 10000);
    EXPECT_EQ(added["AddMsgList"][0]["Content"],
              "你已添加了" + request.nickName + "，现在可以开始聊天了。");
    EXPECT_EQ(added["ModContactList"][0]["UserName"], asker);
    const auto calls = service->VerifyCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].ret, 0);
    EXPECT_EQ(calls[1].ticket, ticket);

    auto invite = [&](const std::string& who, std::string_view group) {
        // InviteMemberList is sent as a plain string holding one user name.
        Json body = {{"InviteMemberList", who}, {"ChatRoomName", std::string(group)}};
        body["BaseRequest"] = Json::parse("{" + s->BaseRequest() + "}")["BaseRequest"];
        return s
            ->Post(s->WebUrl("webwxupdatechatroom?fun=invitemember&pass_ticket=" + s->passTicket),
                   body.dump())
            .body;
    };
    // The success reply is compared as exact text, including its layout.
    EXPECT_EQ(invite(std::string(sample::kFriendWang), sample::kGroupHiking),
              "{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n}\n,\n\"MemberCount\": 0,\n"
              "\"MemberList\": []\n}\n");
    EXPECT_NE(invite(std::string(sample::kFriendLin), sample::kGroupHiking).find("\"Ret\": 1,"),
              std::string::npos);  // already a member
    // Inviting someone already in the group, or into a group the account is not in, gives Ret 1.
    EXPECT_NE(
        invite(std::string(sample::kFriendTom), sample::kGroupWithoutSelf).find("\"Ret\": 1,"),
        std::string::npos);
    const auto invitations = service->Invitations();
    // Refused invitations are recorded too, so three entries are expected.
    ASSERT_EQ(invitations.size(), 3u);
    EXPECT_EQ(invitations[0].invitee, sample::kFriendWang);
    EXPECT_EQ(invitations[0].chatRoom, sample::kGroupHiking);

    Json remark = {
        {"UserName", std::string(sample::kFriendTom)}, {"CmdId", 2}, {"RemarkName", "000a1b"}};
    remark["BaseRequest"] = Json::parse("{" + s->BaseRequest() + "}")["BaseRequest"];
    EXPECT_NE(s->Post(s->WebUrl("webwxoplog"), remark.dump()).body.find(kOk), std::string::npos);
    // The remark change wakes the check with selector 4. The next sync carries the contact with
    // its new RemarkName, kept as a string.
    EXPECT_EQ(SyncCheck(key, s->skey).body, "window.synccheck={retcode:\"0\",selector:\"4\"}");
    const Json changed = Json::parse(Sync(key).body);
    EXPECT_EQ(changed["ModContactList"][0]["RemarkName"], "000a1b");
    ASSERT_EQ(service->RemarkChanges().size(), 1u);
    EXPECT_EQ(service->RemarkChanges()[0].remarkName, "000a1b");
}

// Pairs a label for SCOPED_TRACE with the fault to inject, so a failure names its case.
struct FaultCase {
    const char* name;
    Fault fault;
};

TEST_F(SimSessionTest, EachFaultTakesEffectOnceThenTheEndpointRecovers) {
    const std::string normal = SendText(std::string(sample::kFriendLin), "x").body;
    ASSERT_NE(normal.find(kOk), std::string::npos);
    // In these cases the third value is 1, and each fault affects one request. The second value is
    // used by the Ret case (1204 here). The hang case adds 10 s, longer than the 500 ms call
    // timeout.
    const FaultCase cases[] = {
        {"close", {FaultKind::CloseConnection, 0, 1}},
        {"hang", {FaultKind::Hang, 0, 1, 10s}},
        {"http500", {FaultKind::Http500, 0, 1}},
        {"truncated", {FaultKind::TruncatedBody, 0, 1}},
        {"malformed", {FaultKind::MalformedBody, 0, 1}},
        {"ret", {FaultKind::Ret, 1204, 1}},
        {"frequency", {FaultKind::FrequencyLimit, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->InjectFault(Endpoint::SendMsg, c.fault);
        // The call is built by hand instead of through SendText so it can have a short timeout and
        // expose the raw curl code.
        HttpCall call;
        call.method = "POST";
        call.url = s->WebUrl("webwxsendmsg?pass_ticket=" + s->passTicket);
        call.cookie = s->CookieText();
        Json msg = {{"Type", 1},
                    {"Content", "x"},
                    {"FromUserName", std::string(sample::kSelf)},
                    {"ToUserName", std::string(sample::kFriendLin)},
                    {"LocalID", "16000000000001234"},
                    {"ClientMsgId", "16000000000001234"}};
        call.body = "{" + s->BaseRequest() + ",\"Msg\":" + msg.dump() + ",\"Scene\":0}";
        // The short timeout ends the hang case with CURLE_OPERATION_TIMEDOUT instead of waiting
        // out the hang.
        call.timeoutMs = 500;
        const HttpResult r = Perform(call, service->CaPem());
        switch (c.fault.kind) {
            case FaultKind::CloseConnection:
                EXPECT_NE(r.code, CURLE_OK);
                EXPECT_EQ(r.body, "");
                break;
            case FaultKind::Hang:
                EXPECT_EQ(r.code, CURLE_OPERATION_TIMEDOUT);
                break;
            case FaultKind::Http500:
                EXPECT_EQ(r.status, 500);
                EXPECT_EQ(r.body, "");
                break;
            case FaultKind::TruncatedBody:
                EXPECT_EQ(r.code, CURLE_OK);
                // The reply is compared against the normal reply to an identical request: its
                // first half, byte for byte.
                EXPECT_EQ(r.body.size(), normal.size() / 2);
                EXPECT_EQ(r.body, normal.substr(0, r.body.size()));
                break;
            case FaultKind::MalformedBody:
                // The malformed reply is 22 bytes, contains a NUL and does not parse as success.
                EXPECT_EQ(r.body.size(), 22u);
                EXPECT_NE(r.body.find('\0'), std::string::npos);
                EXPECT_EQ(r.body.find(kOk), std::string::npos);
                break;
            case FaultKind::Ret:
                EXPECT_EQ(r.body,
                          "{\n\"BaseResponse\": {\n\"Ret\": 1204,\n\"ErrMsg\": \"\"\n}\n,\n"
                          "\"MsgID\": \"\",\n\"LocalID\": \"\"\n}\n");
                break;
            case FaultKind::FrequencyLimit:
                EXPECT_NE(r.body.find("\"Ret\": 1205,"), std::string::npos);
                break;
            // Listed only so the switch covers every kind.
            case FaultKind::WrongTypes:
                break;  // not in this table
        }
        // Each faulted request is flagged in the service's record.
        EXPECT_TRUE(service->RequestsTo("webwxsendmsg").back().faulted);
        // One request only: the next one is served normally.
        EXPECT_NE(SendText(std::string(sample::kFriendLin), "x").body.find(kOk), std::string::npos);
    }
    // Dropped and refused sends had no effect; damaged replies still went out after the
    // text was taken, so eight normal sends and those two arrived.
    EXPECT_EQ(service->SentTexts().size(), 10u);

    // Ret faults speak each endpoint's own language.
    service->InjectFault(Endpoint::SyncCheck, {FaultKind::Ret, 1100, 1});
    // A Ret fault on the sync check answers in that endpoint's own format, so any key will do.
    EXPECT_EQ(SyncCheck("1_1", s->skey).body, "window.synccheck={retcode:\"1100\",selector:\"0\"}");
    // With a count of -1 the fault lasts until ClearFaults; the poll then answers 400 for the
    // unknown uuid "any".
    service->InjectFault(Endpoint::LoginPoll, {FaultKind::Ret, 500, -1});
    EXPECT_EQ(s->Poll("any").body, "window.code=500;");
    service->ClearFaults();
    EXPECT_EQ(s->Poll("any").body, "window.code=400;");
}

}  // namespace
}  // namespace wxp::sim::test
