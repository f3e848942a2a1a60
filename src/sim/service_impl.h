#pragma once

#include <atomic>

// Internal to the simulated service: its state and the pieces the endpoint files share.

#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <unordered_map>

#include "data/msg_type.h"
#include "sim/codec.h"
#include "sim/raw_json.h"
#include "sim/service.h"
#include "sim/tls_identity.h"

namespace wxp::sim {

enum class LoginState { Waiting, Scanned, Confirmed, Expired };

struct QrLogin {
    std::string uuid;
    std::string lang = "zh_CN";
    LoginState state = LoginState::Waiting;
    int reported = 0;    // the last code a poll answered
    std::string ticket;  // set at confirmation; cleared when used
    std::int64_t scanTime = 0;
    bool pushed = false;  // started by webwxpushloginurl, not by a scan
};

struct Session {
    std::uint64_t uin = 0;
    std::string sid;
    std::string skey;
    std::string passTicket;      // decoded
    std::string passTicketWire;  // percent-encoded, as the XML gives it
    std::string dataTicket;
    std::string authTicket;
    std::string uvid;
    std::string webHost;  // with port
    std::int64_t loadTime = 0;
    bool alive = true;
    bool signedOut = false;  // ended on the phone: a push login cannot revive it
    std::int64_t key1 = 0;
    std::int64_t key2Base = 0;  // key 2's value is key2Base + the position in the event list
    std::int64_t key3 = 0;
    std::int64_t key1000 = 0;
    std::set<std::string> mediaIds;
};

struct Recommend {
    std::string userName;
    std::string nickName;
    std::string content;
    int scene = 0;
    int sex = 0;
    int attrStatus = 0;
    std::string ticket;
    int opCode = 0;
};

struct Message {
    std::string msgId;
    std::string from;
    std::string to;
    MsgType type = MsgType::Text;
    std::string content;
    bool rawContent = false;  // `content` goes into the reply byte for byte, unescaped
    int status = 3;
    int imgStatus = 1;
    std::int64_t createTime = 0;
    int statusNotifyCode = 0;
    std::string statusNotifyUserName;
    Recommend recommend;
    int imgHeight = 0;
    int imgWidth = 0;
};

// One piece of news for the account: a message, a changed contact, or both.
struct Event {
    std::int64_t seq = 0;
    int selector = 2;
    std::optional<Message> message;
    std::string modContact;  // user name of a changed contact, or empty
};

// A token bucket of one kind of action (see RateLimit).
struct Bucket {
    RateLimit limit;
    double tokens = 0;
    std::chrono::steady_clock::time_point refilled;
};

// The chunks of one file that has not yet arrived whole.
struct ChunkedUpload {
    std::string sid;  // the login it belongs to
    int chunks = 0;
    std::map<int, std::string> received;
};

// What an endpoint answers.
struct Reply {
    int status = 200;
    std::string contentType = "text/plain";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool drop = false;              // close the connection without an answer
    std::string secondContentType;  // a second Content-Type line after the first
};

// One request as the endpoint handlers see it.
struct Call {
    const httplib::Request& req;
    std::string hostName;  // Host header without the port
    Pairs query;
    Pairs cookies;
    int forcedRet = 0;  // an injected Ret/1205 fault: answer the failure with this value
};

struct Service::Impl {
    explicit Impl(ServiceOptions o);

    // --- set in the constructor and Start, read-only afterwards
    ServiceOptions options;
    TlsIdentity tls;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    // Set when listen_after_bind() has returned (after a stop, or at once when it failed).
    std::atomic<bool> listenReturned{false};
    int port = 0;

    // --- everything below is guarded by `mu`
    mutable std::mutex mu;
    std::condition_variable cv;
    bool stopping = false;
    std::uint64_t version = 0;  // moves on at every change, for waiters
    std::mt19937_64 rng;
    Account account;
    std::unordered_map<std::string, std::size_t> index;  // account.contacts by user name
    std::map<std::string, Contact> askers;               // strangers with a pending friend request
    std::map<std::string, std::string> askerTickets;
    std::vector<QrLogin> logins;  // the last one is on screen
    bool refused = false;
    std::chrono::milliseconds contactListDelay{0};  // before each contact list reply
    std::vector<Session> sessions;                  // the last one is current
    std::vector<Event> events;
    std::int64_t taken = 0;  // the furthest position a webwxsync has acknowledged
    // RepeatLastSync: the position the last webwxsync handed messages from, and whether the
    // next one starts there again.
    std::int64_t lastSyncFrom = 0;
    bool repeatNextSync = false;
    std::map<std::string, std::string> media;  // MediaId -> uploaded bytes
    std::vector<RecordedRequest> record;
    std::vector<SentText> sentTexts;
    std::vector<SentImage> sentImages;
    std::vector<Invitation> invitations;
    std::vector<VerifyCall> verifyCalls;
    std::vector<RemarkChange> remarkChanges;
    std::map<Endpoint, Fault> faults;
    CraftedValues crafted;
    std::map<LimitedAction, Bucket> buckets;
    // Keyed by the login's sid, ClientMediaId and FileMd5: every chunk carries the same request.
    std::map<std::string, ChunkedUpload> chunkedUploads;
    bool sendsHeld = false;
    std::size_t heldSends = 0;  // webwxsendmsg answers waiting for the release
    std::string contactCache;   // webwxgetcontact body, for contactCacheSkey
    std::string contactCacheSkey;

    // Wakes every waiter; call with `mu` held after any change.
    void Changed() {
        ++version;
        cv.notify_all();
    }

    // --- helpers (with `mu` held)
    std::string RandomText(std::string_view alphabet, int length);
    std::string RandomHex(int length) { return RandomText("0123456789abcdef", length); }
    std::string NewMsgId();
    Session* Current() { return sessions.empty() ? nullptr : &sessions.back(); }
    const Contact* Find(const std::string& userName) const;
    Contact* FindMutable(const std::string& userName);
    void AddContact(Contact contact);
    std::int64_t LastSeq() const { return events.empty() ? 0 : events.back().seq; }
    std::string QueueMessage(Message message, int selector = 2, std::string modContact = {});
    std::string WebHostName() const;  // the session web host of the options, with the port
    std::string DefaultWebHost() const;
    // Takes one action of `action`'s kind out of its bucket; false when the bucket is empty.
    bool TakeToken(LimitedAction action);
    void ResetBucket(LimitedAction action, RateLimit limit);

    // --- serving
    void Serve(const httplib::Request& req, httplib::Response& res);
    std::optional<Endpoint> Classify(const std::string& hostName,
                                     const httplib::Request& req) const;
    void Handle(Endpoint endpoint, Call& call, Reply& out);

    // Session checks as the service makes them. Return 0 or the Ret (retcode) to answer.
    struct Credentials {
        std::optional<std::string> uin;
        std::optional<std::string> sid;
        std::optional<std::string> skey;
        std::optional<std::string> passTicket;  // as it arrived (decoded once)
    };
    int CheckSession(const Call& call, Endpoint endpoint, const Credentials& given,
                     bool needCookies, Session** session);
    static Credentials FromBaseRequest(const Json& body);

    // --- endpoints (login_endpoints.cpp)
    void FirstVisit(Call& call, Reply& out);
    void JsLogin(Call& call, Reply& out);
    void QrImage(Call& call, Reply& out);
    void LoginPoll(Call& call, Reply& out);
    void LoginPage(Call& call, Reply& out);
    void PushLogin(Call& call, Reply& out);
    // --- endpoints (session_endpoints.cpp)
    void Init(Call& call, Reply& out);
    void GetContact(Call& call, Reply& out);
    // Holds a contact list reply for contactListDelay (a large or slow account), or until stop.
    void DelayContactList();
    void BatchGetContact(Call& call, Reply& out);
    void HeadImage(Call& call, Reply& out);
    void SyncCheck(Call& call, Reply& out);
    void Sync(Call& call, Reply& out);
    // --- endpoints (action_endpoints.cpp)
    void SendMsg(Call& call, Reply& out);
    void VerifyUser(Call& call, Reply& out);
    void UploadPreflight(Call& call, Reply& out);
    void UploadMedia(Call& call, Reply& out);
    void SendMsgImg(Call& call, Reply& out);
    void UpdateChatRoom(Call& call, Reply& out);
    void OpLog(Call& call, Reply& out);
};

// --- reply shapes (replies.cpp)
enum class ContactView { Init, ContactList, Batch };
Json BaseResponse(int ret);
Json ContactJson(const Contact& contact, const std::string& skey, ContactView view);
Json MemberJson(const GroupMember& member);
Json ModContactJson(const Contact& contact);
Json MessageJson(const Message& message);
Json SyncKeyJson(const std::vector<std::pair<int, std::int64_t>>& pairs);
Json EmptyProfileJson();
// A JSON reply in the service's layout, with its headers.
void SetJsonReply(Reply& out, const Json& body);
// Set-Cookie expiry text ("Mon, 14-Sep-2020 00:28:43 GMT").
std::string CookieExpiry(std::int64_t unixSeconds);
std::int64_t UnixNow();

}  // namespace wxp::sim
