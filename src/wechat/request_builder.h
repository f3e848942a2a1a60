#pragma once
// Every request to the web service is put together here: its address, with each value escaped
// for where it goes; the BaseRequest of its JSON body; the header lines of the service's own web
// page; and whether the session's cookies go along. The routines say which request they make
// and with what; how it looks on the wire is decided in this one place, so two requests of the
// same kind never differ in a byte the service might look at.

#include <string>
#include <string_view>

#include "data/clock.h"
#include "data/json_document.h"
#include "net/http_request.h"
#include "wechat/endpoints.h"
#include "wechat/upload_form.h"
#include "wechat/web_session.h"

namespace wxp::wechat {

struct WeChatContext;

// A request as it goes on the wire.
struct WireRequest {
    std::string method;
    std::string address;
    std::string headers;  // "Name: value" lines joined by "\r\n", in the order sent
    bool withCookies = false;
    std::string cookies;  // the Cookie line's value, when withCookies
    std::string body;
};

// Opens `request` with `wire` and sends it; the response is then read from `request`.
void SendWire(net::HttpRequest& request, const WireRequest& wire);

// The JSON actions, each with its own address and header form.
enum class JsonAction { SendText, AcceptFriend, SendImageMessage, InviteMember, SetRemarkName };

// How BaseRequest.Uin is written: webwxinit takes it as a string, every other request as a
// number.
enum class UinAs { Number, Text };

// "BaseRequest" (Uin, Sid, Skey, `deviceId`, in that order) put after the members `doc` holds so
// far. Values are kept as given and written with JSON escapes, so whatever the service handed
// out comes back as the same string.
void AddBaseRequest(JsonDocument& doc, const SessionCredentials& cred, std::string_view deviceId,
                    UinAs uin = UinAs::Number);

// The requests of one session. The credentials and hosts are read once, when the builder is
// made, so that every request it builds carries the values of one login; the cookies are read
// as each request is built, since the replies before it may have changed them.
class RequestBuilder {
  public:
    explicit RequestBuilder(WeChatContext& ctx);

    const SessionCredentials& Credentials() const { return cred_; }

    // The login, before there is a session.
    WireRequest FirstVisit() const;
    WireRequest JsLogin() const;
    WireRequest QrImage() const;
    WireRequest LoginPoll() const;
    // `redirect` is the confirmed login's address, already found trustworthy.
    WireRequest CredentialPage(std::string_view redirect) const;
    WireRequest PushLogin() const;

    // The session's start and its lists.
    WireRequest Init(std::string_view deviceId) const;
    // `path` is a path on the web host, beginning with "/".
    WireRequest HeadImage(std::string_view path) const;
    WireRequest Contacts() const;
    // The groups among the ","-separated `names`.
    WireRequest BatchContacts(std::string_view names, std::string_view deviceId) const;

    // News, as of `syncKey` (SyncKeyText's form). `offset` is the sync check's random offset
    // of its "_" stamp; `rr` the sync's random number.
    WireRequest SyncCheck(std::string_view syncKey, std::string_view deviceId,
                          long long offset) const;
    WireRequest Sync(std::string_view syncKey, std::string_view deviceId,
                     std::string_view rr) const;

    // The actions: `body` is the whole JSON body, BaseRequest included.
    WireRequest Action(JsonAction action, const JsonDocument& body) const;
    WireRequest UploadPreflight() const;
    // The caller has checked the fields with FormValueAllowed.
    WireRequest Upload(const UploadFields& fields) const;

  private:
    // A request that carries the session's cookies as the jar holds them now.
    WireRequest Make(std::string_view method, std::string address, std::string headers,
                     std::string body = {}) const;

    WebSession& session_;
    const Endpoints& endpoints_;
    Clock& clock_;
    const SessionCredentials cred_;
    const std::string webHost_;
    const std::string pushHost_;
};

}  // namespace wxp::wechat
