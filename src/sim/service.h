#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/account.h"

namespace wxp::sim {

// The endpoint settings a client needs to reach the simulated service. Host values carry
// the port ("login.wx.localhost:40123"); every *.localhost name resolves to loopback.
struct EndpointSettings {
    std::string loginHost;
    std::string qrImageHost;
    std::string defaultWebHost;
    std::string pushHostPrefix;  // "webpush."
    std::string fileHostPrefix;  // "file."
};

// Every request the service received, in order of arrival.
struct RecordedRequest {
    std::string method;
    std::string host;   // Host header as sent (with port)
    std::string path;   // decoded path, without the query
    std::string query;  // raw query text after "?", undecoded
    std::vector<std::pair<std::string, std::string>> headers;  // as received (sorted by name)
    std::string body;                                          // raw bytes
    std::chrono::system_clock::time_point time;
    // Filled when the service has answered (or dropped) the request.
    bool handled = false;
    std::chrono::system_clock::time_point answered;  // when its reply was ready to send
    bool faulted = false;                            // an injected fault decided the answer
    int status = 0;     // HTTP status sent; 0 when the connection was dropped
    std::string reply;  // body sent

    std::string Header(const std::string& name) const;  // case-insensitive; empty if absent
    std::string Param(const std::string& key) const;    // query value, percent-decoded once
};

// The service's endpoints, for fault injection.
enum class Endpoint {
    FirstVisit,       // GET / on a web host
    JsLogin,          // /jslogin
    QrImage,          // /qrcode/<uuid>
    LoginPoll,        // /cgi-bin/mmwebwx-bin/login
    LoginPage,        // webwxnewloginpage (the credential XML)
    Init,             // webwxinit
    GetContact,       // webwxgetcontact
    BatchGetContact,  // webwxbatchgetcontact
    HeadImage,        // webwxgeticon, webwxgetheadimg
    SyncCheck,        // synccheck on the push host
    Sync,             // webwxsync
    SendMsg,          // webwxsendmsg
    VerifyUser,       // webwxverifyuser
    UploadPreflight,  // OPTIONS webwxuploadmedia
    UploadMedia,      // POST webwxuploadmedia
    SendMsgImg,       // webwxsendmsgimg
    UpdateChatRoom,   // webwxupdatechatroom
    OpLog,            // webwxoplog
    PushLogin,        // webwxpushloginurl (a confirmation on the phone without a scan)
};

enum class FaultKind {
    // The request has no effect:
    CloseConnection,  // the connection is closed with no reply at all
    Hang,             // no reply for `hang`, then the connection is closed
    Http500,          // HTTP 500 with an empty body
    // The request takes effect, but its reply is damaged on the way back:
    TruncatedBody,   // the normal reply cut to half its length, or after `cutAt` bytes (a
                     // well-formed HTTP reply)
    MalformedBody,   // the reply's first 16 bytes, then a NUL and invalid UTF-8
    WrongTypes,      // the normal reply with every object member turned into an array of its
                     // values ("BaseResponse": [0, ""]), in the service's layout
    CutAfterEffect,  // the connection is closed with no reply once the request took effect
                     // (a send is delivered; the client cannot know)
    // The request is refused and has no effect (except that an upload refused with 1205
    // still yields a MediaId, standing for a placeholder picture, as the service does):
    Ret,             // the endpoint's failure reply with Ret (retcode, code) = `ret`
    FrequencyLimit,  // the endpoint's failure reply with Ret 1205
};

struct Fault {
    FaultKind kind = FaultKind::Http500;
    int ret = 1;                            // for FaultKind::Ret
    int times = -1;                         // requests it applies to; -1 until cleared
    std::chrono::milliseconds hang{35000};  // for FaultKind::Hang
    long cutAt = -1;                        // for FaultKind::TruncatedBody; -1: half
    int skip = 0;                           // requests answered normally before it applies
};

struct SentText {
    std::string from;
    std::string to;
    std::string content;  // the decoded "Content" of the request
    std::string localId;
};

struct SentImage {
    std::string from;
    std::string to;
    std::string mediaId;
    std::string bytes;  // the uploaded file the MediaId stands for
};

struct Invitation {
    std::string chatRoom;
    std::string invitee;
    int ret = 0;  // what the service answered
};

struct VerifyCall {
    int opcode = 0;
    std::string userName;
    std::string ticket;
    int ret = 0;
};

struct RemarkChange {
    std::string userName;
    std::string remarkName;
};

// A stranger asking to become a friend (MsgType 37). Empty fields get made-up values.
struct FriendRequest {
    std::string userName;  // the asker's "@..." name
    std::string nickName;
    std::string greeting;
    int scene = 30;
    std::string ticket;  // "v2_...@stranger"
};

// Values a hostile or broken service hands out instead of its own; an empty field keeps the
// service's. For tests of a client that must not trust what it is sent.
struct CraftedValues {
    std::string redirectHost;  // host (with port) the confirming poll's redirect names
    std::string sid;           // the session's credentials as the credential XML gives them
    std::string skey;
    std::string passTicketWire;  // as the XML carries it (the service's own are percent-encoded)
    std::string headImgUrl;      // the own user's HeadImgUrl in the webwxinit reply
    std::string uuid;            // the uuid jslogin hands out (every code gets the same one)
};

// What the service's upload accepts: one request carries at most one chunk of 524,288 bytes (a
// larger file goes in chunks, the web page's way), and no file is larger than 25 MiB.
inline constexpr std::size_t kUploadChunkBytes = 524288;
inline constexpr std::uint64_t kMaxUploadBytes = 25ull * 1024 * 1024;

// The kinds of action the service counts separately when it limits how often an account acts.
enum class LimitedAction {
    TextSend,        // webwxsendmsg
    PictureMessage,  // webwxsendmsgimg
    Upload,          // webwxuploadmedia: one file, however many chunks it takes
    Invite,          // webwxupdatechatroom
    Verify,          // webwxverifyuser
    Remark,          // webwxoplog
};

// A token bucket: `capacity` actions at once, refilled by `perSecond`; an action that finds it
// empty is answered with Ret 1205 and has no effect. A capacity of 0 sets no limit.
struct RateLimit {
    int capacity = 0;
    double perSecond = 0;
};

struct ServiceOptions {
    Account account = SampleAccount();
    // How long a login poll and a sync check are held before "nothing yet".
    std::chrono::milliseconds loginPollHold{25000};
    std::chrono::milliseconds syncCheckHold{25000};
    // First label of the web host handed out in the login redirect (another than the
    // default web host's "wx", as the real service does for many accounts).
    std::string sessionWebHost = "wx2";
    int port = 0;  // 0: an ephemeral port
    std::uint32_t seed = 20160613;
    // No kind of action is limited unless named here.
    std::map<LimitedAction, RateLimit> rateLimits;
    // The time the buckets refill by; the steady clock when empty.
    std::function<std::chrono::steady_clock::time_point()> clock;
    // Connections served at once: each held poll, hanging fault and kept connection takes one.
    int threads = 32;
};

// The simulated web-WeChat service on loopback HTTPS: the login, the session endpoints and a
// phone, with a control interface for tests. All members are thread-safe; the service
// answers on its own threads.
class Service {
  public:
    explicit Service(ServiceOptions options = {});
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Starts listening on 127.0.0.1. False when the port cannot be bound.
    bool Start();
    void Stop();

    int Port() const;
    const std::string& CaPem() const;
    bool WriteCaFile(const std::string& path) const;
    EndpointSettings Settings() const;
    // "[endpoints]" keys and "[network] CaFile=<caFile>" for the program's INI file.
    std::string IniSnippet(const std::string& caFile) const;
    // The web host the next login's redirect names ("wx2.localhost:PORT").
    std::string SessionWebHost() const;
    // A copy of the account as it is now (friends accepted, remarks changed).
    Account AccountSnapshot() const;

    void SetLoginPollHold(std::chrono::milliseconds hold);
    void SetSyncCheckHold(std::chrono::milliseconds hold);
    // Every contact list reply comes `delay` late, as for a large account on a slow day.
    void SetContactListDelay(std::chrono::milliseconds delay);
    // Replaces the limit of one kind of action; its bucket starts full.
    void SetRateLimit(LimitedAction action, RateLimit limit);

    // --- The phone. Each acts on the newest QR code and returns false when there is none
    // or it is in the wrong state.
    bool Scan();
    bool Confirm();  // needs a scan first
    bool Cancel();   // back to waiting (the poll answers 408 again)
    bool Expire();   // the poll answers 400 from now on
    // The account may not use the web client: the credential fetch answers 1203.
    void Refuse(bool refused = true);
    // The uuid of the newest QR code, or empty.
    std::string CurrentUuid() const;
    // True while a session is signed in.
    bool SignedIn() const;
    // Ends the session as a sign-out on the phone: sync checks answer 1101 from now on, and no
    // push login revives it.
    void SignOut();
    // The web session times out: webwxinit and every session endpoint answer 1101 for its
    // credentials, but a push login with its cookies still reaches the phone.
    void ExpireSession();
    // True while the newest login came from a push login and waits for the phone's answer.
    bool PushPending() const;
    // Confirms a waiting push login (Confirm() does so too); false when there is none.
    bool ConfirmPush();

    // --- Events for the signed-in account, delivered by the next webwxsync (queued ones
    // wait for the next session when nobody is signed in). Each returns the message id.
    std::string QueueFriendText(const std::string& from, const std::string& text);
    // The same, but `bytes` go between the Content member's quotes exactly as given: neither
    // escaped nor checked as UTF-8, as a broken service or relay could send them.
    std::string QueueFriendRawText(const std::string& from, const std::string& bytes);
    std::string QueueFriendImage(const std::string& from);
    std::string QueueRedPacket(const std::string& from);  // 10000 "收到红包，请在手机上查看"
    std::string QueueSystemNotice(const std::string& from, const std::string& text);
    // Returns the asker's user name (the one webwxverifyuser must name).
    std::string QueueFriendRequest(FriendRequest request = {});
    std::string QueueGroupText(const std::string& group, const std::string& member,
                               const std::string& text);
    // Sent by the own account from another device (From = own user name).
    std::string QueueOwnMessage(const std::string& to, const std::string& text);
    // The phone entered a chat (status notice; the sync check reports selector 7).
    std::string QueuePhoneChatEntered(const std::string& chat);
    // `count` texts from `from`, "<prefix><n>" for n = 1..count, handed over by one webwxsync
    // (a phone that was offline for days, a flood). Returns the last message's id.
    std::string QueueFriendTexts(const std::string& from, const std::string& prefix,
                                 std::size_t count);

    // --- Held sends: while held, webwxsendmsg requests are received and recorded but their
    // answers wait; on release each takes effect and is answered as usual (also when the client
    // has gone meanwhile: the service still delivers the message).
    void HoldSends(bool held = true);
    // The number of webwxsendmsg requests waiting for the release now.
    std::size_t HeldSends() const;

    // From now on, logins hand out these values (see CraftedValues).
    void Craft(CraftedValues values);

    // --- Faults: the next matching requests get `fault` instead of the normal answer.
    void InjectFault(Endpoint endpoint, Fault fault);
    void ClearFaults();
    // The next webwxsync hands over again what the last one handed over (and anything newer),
    // whatever sync key it is given, as the real service now and then does; until then the
    // sync check reports news.
    void RepeatLastSync();

    // --- What the service received.
    std::vector<RecordedRequest> Requests() const;
    // Requests whose path is `path` or ends with "/" + `path` ("webwxsendmsg").
    std::vector<RecordedRequest> RequestsTo(const std::string& path) const;
    // Each record from index `from` on, so that a watcher polling for new ones copies only those.
    std::vector<SentText> SentTexts(std::size_t from = 0) const;
    std::vector<SentImage> SentImages(std::size_t from = 0) const;
    std::vector<Invitation> Invitations(std::size_t from = 0) const;
    std::vector<VerifyCall> VerifyCalls(std::size_t from = 0) const;
    std::vector<RemarkChange> RemarkChanges() const;

    // Waits (real time) until `count` requests to `path` have been handled: their effects
    // (a text recorded, a friend added) are visible when it returns true.
    bool WaitForRequest(const std::string& path, std::chrono::milliseconds timeout,
                        std::size_t count = 1);
    // Waits (real time) until `condition` holds; it is re-evaluated whenever the service's
    // state changes. `condition` may call this object's accessors.
    bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace wxp::sim
