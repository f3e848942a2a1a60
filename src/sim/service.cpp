#include <sys/socket.h>

#include <algorithm>
#include <fstream>

#include "data/atomic_file.h"
#include "data/text.h"
#include "sim/service_impl.h"

namespace wxp::sim {

namespace {

// Header name under which the pre-routing handler keeps a multipart Content-Type that it hid from
// httplib. Serve leaves this header out of the record and files its value as the Content-Type, so
// recorded headers look as the client sent them.
constexpr const char* kMultipartStash = "X-Wxp-Sim-Content-Type";

// Cuts at the last colon: "wx.localhost:8443" becomes "wx.localhost", and a host without a colon
// comes back unchanged.
std::string StripPort(const std::string& host) {
    const auto colon = host.rfind(':');
    return colon == std::string::npos ? host : host.substr(0, colon);
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Accepts the full path, or any path ending in "/" plus wanted. So "webwxsync" matches
// "/cgi-bin/mmwebwx-bin/webwxsync" but not ".../xwebwxsync".
bool PathMatches(const std::string& path, const std::string& wanted) {
    return path == wanted || EndsWith(path, "/" + wanted);
}

// A reply whose members hold arrays where the client expects objects: what a changed or
// broken service gives, well-formed JSON in the usual layout. A body that is no JSON object is
// left as it is.
std::string WithArraysForObjects(const std::string& body) {
    // Parsing without exceptions turns bad JSON into a discarded value, which fails the object
    // test below. Only top-level members that are objects change, each into the array of its
    // member values: {"BaseResponse":{"Ret":0,"ErrMsg":""}} becomes {"BaseResponse":[0,""]}.
    // Deeper objects and all other members stay as they were.
    Json reply = Json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (!reply.is_object()) return body;
    for (auto& [name, value] : reply.items()) {
        if (!value.is_object()) continue;
        Json values = Json::array();
        for (const auto& member : value) values.push_back(member);
        value = std::move(values);
    }
    return ToServiceLayout(reply);
}

// Returns the records from position from onward, or nothing when from is at or past the end.
// Callers pass a count they saw before to get only newer records.
template <typename Record>
std::vector<Record> Tail(const std::vector<Record>& all, std::size_t from) {
    if (from >= all.size()) return {};
    return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
}

// Maps endpoints to the token buckets behind them; any other endpoint is never rate limited.
std::optional<LimitedAction> LimitedActionOf(Endpoint endpoint) {
    switch (endpoint) {
        case Endpoint::SendMsg:
            return LimitedAction::TextSend;
        case Endpoint::SendMsgImg:
            return LimitedAction::PictureMessage;
        case Endpoint::UploadMedia:
            return LimitedAction::Upload;
        case Endpoint::UpdateChatRoom:
            return LimitedAction::Invite;
        case Endpoint::VerifyUser:
            return LimitedAction::Verify;
        case Endpoint::OpLog:
            return LimitedAction::Remark;
        default:
            return std::nullopt;
    }
}

// Ends the TCP connection under the TLS session at once: the client sees the connection
// closed with no reply, as when the far end goes away.
void DropConnection(const httplib::Request& req) {
    // Only TLS connections are cut. Shutting the socket down under the SSL object ends it in both
    // directions, so the client reads the end of the stream.
    if (req.ssl != nullptr) {
        const int fd = SSL_get_fd(req.ssl);
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }
}

}  // namespace

// Header names compare without case and the first match wins. An absent header and an empty one
// both give an empty string.
std::string RecordedRequest::Header(const std::string& name) const {
    for (const auto& [k, v] : headers) {
        if (EqualsNoCase(k, name)) return v;
    }
    return {};
}

std::string RecordedRequest::Param(const std::string& key) const {
    return Lookup(ParseQuery(query), key);
}

// ---------------------------------------------------------------- Impl basics

Service::Impl::Impl(ServiceOptions o)
    : options(std::move(o)), rng(options.seed), account(options.account) {
    // index maps each userName to its position in account.contacts. Find and FindMutable rely on
    // it, and AddContact extends it.
    for (std::size_t i = 0; i < account.contacts.size(); ++i) {
        index.emplace(account.contacts[i].userName, i);
    }
    // Without an injected clock the buckets refill by steady_clock; an injected clock lets refills
    // be driven by hand.
    if (!options.clock) options.clock = [] { return std::chrono::steady_clock::now(); };
    for (const auto& [action, limit] : options.rateLimits) ResetBucket(action, limit);
}

void Service::Impl::ResetBucket(LimitedAction action, RateLimit limit) {
    // Resetting refills the bucket: tokens start at capacity and the refill time is now, so a new
    // limit never inherits an old deficit.
    buckets[action] = Bucket{limit, static_cast<double>(limit.capacity), options.clock()};
}

// Called with mu held. A missing bucket, or a capacity of zero or less, means no limit. Tokens
// grow by the elapsed seconds times perSecond, capped at capacity. For example, capacity 3,
// perSecond 0.5, 0 tokens and 4 s elapsed give 2 tokens, and this call leaves 1. The refill is
// skipped when the clock has not moved forward.
bool Service::Impl::TakeToken(LimitedAction action) {
    const auto it = buckets.find(action);
    if (it == buckets.end() || it->second.limit.capacity <= 0) return true;
    Bucket& b = it->second;
    const auto now = options.clock();
    if (now > b.refilled) {
        const double seconds = std::chrono::duration<double>(now - b.refilled).count();
        b.tokens = std::min<double>(b.limit.capacity, b.tokens + seconds * b.limit.perSecond);
        b.refilled = now;
    }
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

// Each character is drawn from alphabet by rng() modulo its size, so alphabet must not be empty.
std::string Service::Impl::RandomText(std::string_view alphabet, int length) {
    std::string s;
    s.reserve(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) s += alphabet[rng() % alphabet.size()];
    return s;
}

// Traced: 10^18 plus a value in [0, 8*10^18) gives ids from 10^18 up to just under 9*10^18, which
// is below 2^63, about 9.22*10^18.
std::string Service::Impl::NewMsgId() {
    // 19 digits, below 2^63 so that NewMsgId stays an exact JSON integer everywhere.
    return std::to_string(1000000000000000000ull + rng() % 8000000000000000000ull);
}

// The account's own entry is not in index and is checked first. FindMutable has no such check, so
// self can be read but not changed through it. An unknown name gives null.
const Contact* Service::Impl::Find(const std::string& userName) const {
    if (userName == account.self.userName) return &account.self;
    const auto it = index.find(userName);
    return it == index.end() ? nullptr : &account.contacts[it->second];
}

Contact* Service::Impl::FindMutable(const std::string& userName) {
    const auto it = index.find(userName);
    return it == index.end() ? nullptr : &account.contacts[it->second];
}

// The index is set before push_back, while size() is still the new element's position. A second
// contact with the same userName takes over the index entry; the earlier one stays in the vector
// but can no longer be found.
void Service::Impl::AddContact(Contact contact) {
    index[contact.userName] = account.contacts.size();
    account.contacts.push_back(std::move(contact));
    contactCacheSkey.clear();
}

// Caller holds mu. Events get consecutive seq numbers after LastSeq, and a missing msgId or
// createTime is filled in. The id is returned to the caller.
std::string Service::Impl::QueueMessage(Message message, int selector, std::string modContact) {
    Event e;
    e.seq = LastSeq() + 1;
    e.selector = selector;
    if (message.msgId.empty()) message.msgId = NewMsgId();
    if (message.createTime == 0) message.createTime = UnixNow();
    std::string id = message.msgId;
    e.message = std::move(message);
    e.modContact = std::move(modContact);
    events.push_back(std::move(e));
    Changed();
    return id;
}

// The session's own web host with the port, e.g. "wx2.localhost:8443" for sessionWebHost wx2.
std::string Service::Impl::WebHostName() const {
    return options.sessionWebHost + ".localhost:" + std::to_string(port);
}

std::string Service::Impl::DefaultWebHost() const {
    return "wx.localhost:" + std::to_string(port);
}

// ---------------------------------------------------------------- serving

std::optional<Endpoint> Service::Impl::Classify(const std::string& hostName,
                                                const httplib::Request& req) const {
    // The host decides first. Login hosts serve the login flow, the push host serves only
    // synccheck, and the file host serves only the upload, with OPTIONS as its preflight. The
    // default or session web host serves the cgi names in kWeb. req.path holds no query, so names
    // must match exactly; any other host or path yields nullopt and a 404.
    const std::string& path = req.path;
    const std::string web = options.sessionWebHost + ".localhost";
    const bool loginHost = hostName == "login.wx.localhost" || hostName == "login.weixin.localhost";
    const bool webHost = hostName == "wx.localhost" || hostName == web;
    const bool pushHost = hostName == "webpush.wx.localhost" || hostName == "webpush." + web;
    const bool fileHost = hostName == "file.wx.localhost" || hostName == "file." + web;
    const std::string cgi = "/cgi-bin/mmwebwx-bin/";
    if (loginHost) {
        if (path == "/jslogin") return Endpoint::JsLogin;
        if (path.rfind("/qrcode/", 0) == 0) return Endpoint::QrImage;
        if (path == cgi + "login") return Endpoint::LoginPoll;
        if (path == cgi + "webwxpushloginurl") return Endpoint::PushLogin;
        return std::nullopt;
    }
    if (pushHost) {
        if (path == cgi + "synccheck") return Endpoint::SyncCheck;
        return std::nullopt;
    }
    if (fileHost) {
        if (path != cgi + "webwxuploadmedia") return std::nullopt;
        return req.method == "OPTIONS" ? Endpoint::UploadPreflight : Endpoint::UploadMedia;
    }
    if (!webHost) return std::nullopt;
    if (path == "/") return Endpoint::FirstVisit;
    static const std::map<std::string, Endpoint> kWeb = {
        {"webwxnewloginpage", Endpoint::LoginPage},
        {"webwxinit", Endpoint::Init},
        {"webwxgetcontact", Endpoint::GetContact},
        {"webwxbatchgetcontact", Endpoint::BatchGetContact},
        {"webwxgeticon", Endpoint::HeadImage},
        {"webwxgetheadimg", Endpoint::HeadImage},
        {"webwxsync", Endpoint::Sync},
        {"webwxsendmsg", Endpoint::SendMsg},
        {"webwxverifyuser", Endpoint::VerifyUser},
        {"webwxsendmsgimg", Endpoint::SendMsgImg},
        {"webwxupdatechatroom", Endpoint::UpdateChatRoom},
        {"webwxoplog", Endpoint::OpLog},
        {"webwxpushloginurl", Endpoint::PushLogin},
    };
    if (path.rfind(cgi, 0) != 0) return std::nullopt;
    const auto it = kWeb.find(path.substr(cgi.size()));
    if (it == kWeb.end()) return std::nullopt;
    return it->second;
}

void Service::Impl::Handle(Endpoint endpoint, Call& call, Reply& out) {
    switch (endpoint) {
        case Endpoint::FirstVisit:
            return FirstVisit(call, out);
        case Endpoint::JsLogin:
            return JsLogin(call, out);
        case Endpoint::QrImage:
            return QrImage(call, out);
        case Endpoint::LoginPoll:
            return LoginPoll(call, out);
        case Endpoint::LoginPage:
            return LoginPage(call, out);
        case Endpoint::Init:
            return Init(call, out);
        case Endpoint::GetContact:
            return GetContact(call, out);
        case Endpoint::BatchGetContact:
            return BatchGetContact(call, out);
        case Endpoint::HeadImage:
            return HeadImage(call, out);
        case Endpoint::SyncCheck:
            return SyncCheck(call, out);
        case Endpoint::Sync:
            return Sync(call, out);
        case Endpoint::SendMsg:
            return SendMsg(call, out);
        case Endpoint::VerifyUser:
            return VerifyUser(call, out);
        case Endpoint::UploadPreflight:
            return UploadPreflight(call, out);
        case Endpoint::UploadMedia:
            return UploadMedia(call, out);
        case Endpoint::SendMsgImg:
            return SendMsgImg(call, out);
        case Endpoint::UpdateChatRoom:
            return UpdateChatRoom(call, out);
        case Endpoint::OpLog:
            return OpLog(call, out);
        case Endpoint::PushLogin:
            return PushLogin(call, out);
    }
}

void Service::Impl::Serve(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest r;
    r.method = req.method;
    r.host = req.get_header_value("Host");
    r.path = req.path;
    // The query is taken from the raw target, so it is recorded percent-encoded as it was sent.
    const auto q = req.target.find('?');
    if (q != std::string::npos) r.query = req.target.substr(q + 1);
    for (const auto& [k, v] : req.headers) {
        // The stash header is left out of the record, and a stashed multipart type replaces the
        // octet-stream type that the pre-routing handler put in.
        if (EqualsNoCase(k, kMultipartStash)) continue;
        if (EqualsNoCase(k, "Content-Type") && req.has_header(kMultipartStash)) {
            r.headers.emplace_back(k, req.get_header_value(kMultipartStash));
        } else {
            r.headers.emplace_back(k, v);
        }
    }
    r.body = req.body;
    r.time = std::chrono::system_clock::now();

    // Call carries the host without its port, the parsed query and cookies, and a forcedRet of 0.
    Call call{req, StripPort(r.host), ParseQuery(r.query),
              ParseCookieHeader(req.get_header_value("Cookie")), 0};
    const auto endpoint = Classify(call.hostName, req);

    std::size_t slot = 0;
    std::optional<Fault> fault;
    bool limitedNow = false;
    {
        std::lock_guard lock(mu);
        // slot is where this request lands in record; it is used again after the lock is dropped,
        // to complete the same entry.
        slot = record.size();
        record.push_back(std::move(r));
        if (endpoint) {
            // Per endpoint, skip first lets requests through, then times counts the faulted ones
            // (negative for no end, zero for none). With skip 1 and times 2, the first request is
            // left alone, the second and third are faulted, and the fourth is left alone.
            const auto it = faults.find(*endpoint);
            if (it != faults.end() && it->second.skip > 0) {
                --it->second.skip;
            } else if (it != faults.end() && it->second.times != 0) {
                fault = it->second;
                if (it->second.times > 0) --it->second.times;
            }
        }
        if (fault) record[slot].faulted = true;
        // An action refused by a fault never reaches the bucket; the upload counts files, not
        // requests, and takes its token itself.
        if (!fault && endpoint && endpoint != Endpoint::UploadMedia) {
            // The bucket check runs under the same lock as the fault check, so two concurrent
            // requests cannot both take the last token.
            const auto limited = LimitedActionOf(*endpoint);
            if (limited && !TakeToken(*limited)) limitedNow = true;
        }
        Changed();
    }

    Reply out;
    // An unknown host or path gets an empty 404 and is still recorded.
    if (!endpoint) {
        out.status = 404;
        out.contentType = "text/html";
    } else if (fault &&
               (fault->kind == FaultKind::CloseConnection || fault->kind == FaultKind::Hang)) {
        // Marked handled before the wait: a dropped request has no effect to wait for.
        {
            std::unique_lock lock(mu);
            record[slot].handled = true;
            Changed();
            if (fault->kind == FaultKind::Hang) {
                // wait_for releases mu while it waits, and returns after fault->hang or once Stop
                // sets stopping. The pool thread stays taken meanwhile.
                cv.wait_for(lock, fault->hang, [&] { return stopping; });
            }
        }
        out.drop = true;
    } else if (fault && fault->kind == FaultKind::Http500) {
        out.status = 500;
        out.contentType = "text/html";
    } else {
        // A Ret fault forces its own Ret, while the FrequencyLimit fault and an empty bucket both
        // force 1205. limitedNow is only set when no fault applies, so a fault's Ret and the
        // bucket's never meet.
        if (fault && fault->kind == FaultKind::Ret) call.forcedRet = fault->ret;
        if (fault && fault->kind == FaultKind::FrequencyLimit) call.forcedRet = 1205;
        if (limitedNow) call.forcedRet = 1205;
        // The handler runs in full before the body faults below, so its effects happen even when
        // the reply is cut, mangled or dropped.
        Handle(*endpoint, call, out);
        if (fault && fault->kind == FaultKind::TruncatedBody) {
            // A negative cutAt cuts at half: a 100-byte body keeps 50 bytes, and cutAt 200 leaves
            // that body whole.
            const std::size_t cut =
                fault->cutAt < 0 ? out.body.size() / 2 : static_cast<std::size_t>(fault->cutAt);
            out.body.resize(std::min(out.body.size(), cut));
        } else if (fault && fault->kind == FaultKind::CutAfterEffect) {
            out.drop = true;
        } else if (fault && fault->kind == FaultKind::WrongTypes) {
            out.body = WithArraysForObjects(out.body);
        } else if (fault && fault->kind == FaultKind::MalformedBody) {
            // The first 16 bytes are kept and six fixed bytes are appended. The explicit length is
            // needed because those bytes include a NUL.
            out.body.resize(std::min<std::size_t>(out.body.size(), 16));
            out.body += std::string("\0\xff\xfe\x80 <", 6);
        }
    }

    if (out.drop) {
        DropConnection(req);
    } else {
        res.status = out.status;
        for (const auto& [k, v] : out.headers) res.set_header(k, v);
        res.set_content(out.body, out.contentType.c_str());
        if (!out.secondContentType.empty()) {
            // httplib keeps headers in a multimap, so this adds a second Content-Type line beside
            // the one set_content wrote.
            res.headers.emplace("Content-Type", out.secondContentType);
        }
    }
    std::lock_guard lock(mu);
    auto& rec = record[slot];
    rec.handled = true;
    rec.answered = std::chrono::system_clock::now();
    // A dropped request is recorded with status 0 and no reply.
    rec.status = out.drop ? 0 : out.status;
    rec.reply = out.drop ? std::string() : out.body;
    Changed();
}

// ---------------------------------------------------------------- session checks

Service::Impl::Credentials Service::Impl::FromBaseRequest(const Json& body) {
    // Without a BaseRequest object every field stays empty, and CheckSession compares none of
    // them. A member that is absent, or is neither a string nor an integer, reads as an empty
    // string, which fails the comparison. Integers become decimal text, so Uin 123 and "123" are
    // equal.
    Credentials c;
    if (!body.is_object() || !body.contains("BaseRequest") || !body["BaseRequest"].is_object()) {
        return c;
    }
    const Json& b = body["BaseRequest"];
    auto text = [&](const char* name) -> std::optional<std::string> {
        if (!b.contains(name)) return std::string();  // present but wrong: a missing member
        const Json& v = b[name];
        if (v.is_string()) return v.get<std::string>();
        if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
        if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
        return std::string();
    };
    c.uin = text("Uin");
    c.sid = text("Sid");
    c.skey = text("Skey");
    return c;
}

// Checks run in this order, and the first failure picks the code. No current session gives 1102
// for synccheck and 1101 otherwise; a wrong host gives 1 for Init and 1100 otherwise; missing
// cookies give 1102 or 1100. Wrong cookie values, BaseRequest fields, a dead session or the pass
// ticket all give 1101. *session is set before any check, even when one fails.
int Service::Impl::CheckSession(const Call& call, Endpoint endpoint, const Credentials& given,
                                bool needCookies, Session** session) {
    const bool syncCheck = endpoint == Endpoint::SyncCheck;
    Session* s = Current();
    *session = s;
    if (s == nullptr) return syncCheck ? 1102 : 1101;
    // For a session on "wx2.localhost:8443" the web host is "wx2.localhost". Synccheck must come
    // to "webpush.wx2.localhost" and the upload to "file.wx2.localhost".
    std::string expectedHost = StripPort(s->webHost);
    if (syncCheck) expectedHost = "webpush." + expectedHost;
    if (endpoint == Endpoint::UploadMedia) expectedHost = "file." + expectedHost;
    if (call.hostName != expectedHost) return endpoint == Endpoint::Init ? 1 : 1100;
    if (needCookies) {
        bool hasUin = false;
        bool hasTicket = false;
        const std::string uin = Lookup(call.cookies, "wxuin", &hasUin);
        const std::string ticket = Lookup(call.cookies, "webwx_data_ticket", &hasTicket);
        if (!hasUin || !hasTicket) return syncCheck ? 1102 : 1100;
        if (uin != std::to_string(s->uin) || ticket != s->dataTicket) return 1101;
    }
    // Credentials only count when present, so a request without a BaseRequest passes these three
    // lines.
    if (given.uin && *given.uin != std::to_string(s->uin)) return 1101;
    if (given.sid && *given.sid != s->sid) return 1101;
    if (given.skey && *given.skey != s->skey) return 1101;
    if (!s->alive) return 1101;
    // Clients send the ticket as the XML gave it (already percent-encoded), some encode it
    // once more: both decode to the same ticket.
    if (given.passTicket && *given.passTicket != s->passTicket &&
        PercentDecode(*given.passTicket) != s->passTicket) {
        return 1101;
    }
    return 0;
}

// ---------------------------------------------------------------- public interface

Service::Service(ServiceOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

// Stop returns at once when no server runs, so an earlier explicit Stop is fine here.
Service::~Service() {
    Stop();
}

// Returns true at once when already running. It returns false when the TLS identity, the server or
// the bind fails, each time with the server reset so that a later Start can try again.
bool Service::Start() {
    Impl& d = *impl_;
    if (d.server) return true;
    {
        std::lock_guard lock(d.mu);
        // Cleared so that hanging faults and the contact list delay wait again after a restart.
        d.stopping = false;
    }
    const std::string web = d.options.sessionWebHost + ".localhost";
    try {
        // The certificate names every host that Classify answers, plus plain localhost.
        d.tls = MakeTlsIdentity({"localhost", "login.wx.localhost", "login.weixin.localhost",
                                 "wx.localhost", web, "webpush.wx.localhost", "webpush." + web,
                                 "file.wx.localhost", "file." + web});
    } catch (const std::exception&) {
        return false;  // OpenSSL itself is broken
    }
    const CertificatePtr cert = ParseCertificatePem(d.tls.serverCertPem);
    const PrivateKeyPtr key = ParseKeyPem(d.tls.serverKeyPem);
    d.server = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
    if (!d.server->is_valid()) {
        d.server.reset();
        return false;
    }
    // Long polls and hanging faults each hold a thread.
    const auto threads = static_cast<std::size_t>(std::max(d.options.threads, 1));
    // At least one thread, even when threads is set to zero or less.
    d.server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // As web servers do: a kept connection serves many requests (httplib's own default closes
    // it after five, a TLS handshake every fifth sync check).
    d.server->set_keep_alive_max_count(100);
    // As production servers do: without it a reply leaves in two TLS records and the second
    // waits for the client's delayed ACK, some 40 ms added to every exchange. Accepted
    // connections inherit the option from the listening socket.
    d.server->set_tcp_nodelay(true);
    d.server->set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        // httplib takes multipart bodies apart before handlers see them; the upload is
        // checked byte for byte and recorded raw, so hide the type until the body is read.
        // The Request object is not const; httplib only hands it out as const.
        auto& r = const_cast<httplib::Request&>(req);
        const std::string type = r.get_header_value("Content-Type");
        if (type.rfind("multipart/form-data", 0) == 0) {
            r.headers.erase("Content-Type");
            r.headers.emplace("Content-Type", "application/octet-stream");
            r.headers.emplace(kMultipartStash, type);
        }
        // Unhandled lets routing go on to the catch-all handlers below.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // The handler keeps a reference to Impl. Stop ends the listen loop before the server is
    // released.
    auto handler = [&d](const httplib::Request& req, httplib::Response& res) { d.Serve(req, res); };
    d.server->Get(".*", handler);
    d.server->Post(".*", handler);
    d.server->Options(".*", handler);
    if (d.options.port > 0) {
        if (!d.server->bind_to_port("127.0.0.1", d.options.port)) {
            d.server.reset();
            return false;
        }
        d.port = d.options.port;
    } else {
        // A port option of 0 or less asks for any free port, which Port() then reports; a result
        // of 0 or less means the bind failed.
        d.port = d.server->bind_to_any_port("127.0.0.1");
        if (d.port <= 0) {
            d.server.reset();
            return false;
        }
    }
    // Set before the thread starts, so Stop's wait below never sees a value left over from an
    // earlier run.
    d.listenReturned = false;
    d.thread = std::thread([&d] {
        d.server->listen_after_bind();
        d.listenReturned = true;
    });
    return true;
}

void Service::Stop() {
    Impl& d = *impl_;
    if (!d.server) return;
    {
        std::lock_guard lock(d.mu);
        // stopping is set under mu, so the cv waits of hanging faults and the contact list delay,
        // which test it, can return early.
        d.stopping = true;
        d.Changed();
    }
    // httplib's stop() does nothing until the listening loop has started, and a loop that
    // starts after it would then run forever: wait for it to be up (or to have given up).
    while (!d.server->is_running() && !d.listenReturned) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Order matters: stop ends the loop, join waits for the thread, and only then is the server
    // destroyed.
    d.server->stop();
    if (d.thread.joinable()) d.thread.join();
    d.server.reset();
}

int Service::Port() const {
    return impl_->port;
}
const std::string& Service::CaPem() const {
    return impl_->tls.caCertPem;
}

bool Service::WriteCaFile(const std::string& path) const {
    // The demo keeps it in its data directory, where every file is the owner's alone.
    return WriteFileAtomically(path, impl_->tls.caCertPem, 0600);
}

// Hosts carry the bound port. The push and file entries are prefixes that go in front of the
// session's web host.
EndpointSettings Service::Settings() const {
    const std::string port = ":" + std::to_string(impl_->port);
    return EndpointSettings{"login.wx.localhost" + port, "login.weixin.localhost" + port,
                            "wx.localhost" + port, "webpush.", "file."};
}

// Renders those settings as INI text with an [endpoints] and a [network] section; caFile goes in
// unchanged.
std::string Service::IniSnippet(const std::string& caFile) const {
    const EndpointSettings s = Settings();
    return "[endpoints]\nLoginHost=" + s.loginHost + "\nQrImageHost=" + s.qrImageHost +
           "\nDefaultWebHost=" + s.defaultWebHost + "\nPushHostPrefix=" + s.pushHostPrefix +
           "\nFileHostPrefix=" + s.fileHostPrefix + "\n\n[network]\nCaFile=" + caFile + "\n";
}

std::string Service::SessionWebHost() const {
    return impl_->WebHostName();
}

// A copy taken under mu, so later changes do not show in it.
Account Service::AccountSnapshot() const {
    std::lock_guard lock(impl_->mu);
    return impl_->account;
}

// This setter and the ones below change settings under mu; requests that start afterwards see the
// new value.
void Service::SetLoginPollHold(std::chrono::milliseconds hold) {
    std::lock_guard lock(impl_->mu);
    impl_->options.loginPollHold = hold;
}

void Service::SetContactListDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(impl_->mu);
    impl_->contactListDelay = delay;
}

// Waits for contactListDelay with mu released, or less if Stop sets stopping.
void Service::Impl::DelayContactList() {
    std::unique_lock lock(mu);
    cv.wait_for(lock, contactListDelay, [&] { return stopping; });
}

void Service::SetSyncCheckHold(std::chrono::milliseconds hold) {
    std::lock_guard lock(impl_->mu);
    impl_->options.syncCheckHold = hold;
}

// Replaces the bucket and fills it to capacity.
void Service::SetRateLimit(LimitedAction action, RateLimit limit) {
    std::lock_guard lock(impl_->mu);
    impl_->ResetBucket(action, limit);
}

// The login calls act only on the latest login. Scan moves it from Waiting to Scanned, Confirm
// from Scanned to Confirmed with a fresh ticket, Cancel from Scanned back to Waiting, and Expire
// from any state but Confirmed to Expired. Each call returns false, changing nothing, when the
// latest login is missing or in the wrong state.
bool Service::Scan() {
    std::lock_guard lock(impl_->mu);
    auto& logins = impl_->logins;
    if (logins.empty() || logins.back().state != LoginState::Waiting) return false;
    logins.back().state = LoginState::Scanned;
    logins.back().scanTime = UnixNow();
    impl_->Changed();
    return true;
}

bool Service::Confirm() {
    Impl& d = *impl_;
    std::lock_guard lock(d.mu);
    if (d.logins.empty() || d.logins.back().state != LoginState::Scanned) return false;
    d.logins.back().state = LoginState::Confirmed;
    // 24 random characters from a 64-character alphabet, followed by a fixed suffix.
    d.logins.back().ticket =
        d.RandomText("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", 24) +
        "@qrticket_0";
    d.Changed();
    return true;
}

bool Service::Cancel() {
    std::lock_guard lock(impl_->mu);
    auto& logins = impl_->logins;
    if (logins.empty() || logins.back().state != LoginState::Scanned) return false;
    logins.back().state = LoginState::Waiting;
    impl_->Changed();
    return true;
}

bool Service::Expire() {
    std::lock_guard lock(impl_->mu);
    auto& logins = impl_->logins;
    // An already expired login expires again and returns true.
    if (logins.empty() || logins.back().state == LoginState::Confirmed) return false;
    logins.back().state = LoginState::Expired;
    impl_->Changed();
    return true;
}

void Service::Refuse(bool refused) {
    std::lock_guard lock(impl_->mu);
    impl_->refused = refused;
}

std::string Service::CurrentUuid() const {
    std::lock_guard lock(impl_->mu);
    return impl_->logins.empty() ? std::string() : impl_->logins.back().uuid;
}

bool Service::SignedIn() const {
    std::lock_guard lock(impl_->mu);
    const Session* s = impl_->sessions.empty() ? nullptr : &impl_->sessions.back();
    return s != nullptr && s->alive;
}

// Marks every session, not just the latest, as dead and signed out. ExpireSession below kills them
// without the signed-out mark.
void Service::SignOut() {
    std::lock_guard lock(impl_->mu);
    for (auto& s : impl_->sessions) {
        s.alive = false;
        s.signedOut = true;
    }
    impl_->Changed();
}

void Service::ExpireSession() {
    std::lock_guard lock(impl_->mu);
    for (auto& s : impl_->sessions) s.alive = false;
    impl_->Changed();
}

// True only while the latest login was pushed and waits in Scanned.
bool Service::PushPending() const {
    std::lock_guard lock(impl_->mu);
    const auto& logins = impl_->logins;
    return !logins.empty() && logins.back().pushed && logins.back().state == LoginState::Scanned;
}

// PushPending and Confirm lock separately; Confirm still checks the Scanned state itself.
bool Service::ConfirmPush() {
    if (!PushPending()) return false;
    return Confirm();
}

// The Queue methods build a Message, add it as an event under mu through QueueMessage and return
// its msgId. Messages from others are addressed to the account's own userName.
std::string Service::QueueFriendText(const std::string& from, const std::string& text) {
    std::lock_guard lock(impl_->mu);
    Message m;
    m.from = from;
    m.to = impl_->account.self.userName;
    m.content = text;
    return impl_->QueueMessage(std::move(m));
}

// rawContent makes MessageJson pass the bytes as a binary value, which the layout writer copies
// without escaping.
std::string Service::QueueFriendRawText(const std::string& from, const std::string& bytes) {
    std::lock_guard lock(impl_->mu);
    Message m;
    m.from = from;
    m.to = impl_->account.self.userName;
    m.content = bytes;
    m.rawContent = true;
    return impl_->QueueMessage(std::move(m));
}

// Queues prefix1 up to prefix<count> in order and returns the last id. Prefix "m" and count 3 give
// "m1", "m2" and "m3"; count 0 queues nothing and returns an empty string.
std::string Service::QueueFriendTexts(const std::string& from, const std::string& prefix,
                                      std::size_t count) {
    std::lock_guard lock(impl_->mu);
    std::string id;
    for (std::size_t n = 1; n <= count; ++n) {
        Message m;
        m.from = from;
        m.to = impl_->account.self.userName;
        m.content = prefix + std::to_string(n);
        id = impl_->QueueMessage(std::move(m));
    }
    return id;
}

void Service::HoldSends(bool held) {
    std::lock_guard lock(impl_->mu);
    impl_->sendsHeld = held;
    impl_->Changed();
}

std::size_t Service::HeldSends() const {
    std::lock_guard lock(impl_->mu);
    return impl_->heldSends;
}

std::string Service::QueueFriendImage(const std::string& from) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mu);
    Message m;
    m.from = from;
    m.to = d.account.self.userName;
    m.type = MsgType::Image;
    m.imgStatus = 2;
    m.imgHeight = 120;
    m.imgWidth = 90;
    // The content is the image XML already HTML-escaped, with <br/> for line breaks and random
    // values for aeskey and md5.
    m.content = "&lt;?xml version=\"1.0\"?&gt;<br/>&lt;msg&gt;<br/>\t&lt;img aeskey=\"" +
                d.RandomHex(32) +
                "\" encryver=\"1\" cdnthumblength=\"3870\" cdnthumbheight=\"120\" "
                "cdnthumbwidth=\"90\" length=\"51234\" md5=\"" +
                d.RandomHex(32) + "\" /&gt;<br/>&lt;/msg&gt;<br/>";
    return d.QueueMessage(std::move(m));
}

// A red packet arrives as a system notice with a fixed text.
std::string Service::QueueRedPacket(const std::string& from) {
    return QueueSystemNotice(from, "收到红包，请在手机上查看");
}

std::string Service::QueueSystemNotice(const std::string& from, const std::string& text) {
    std::lock_guard lock(impl_->mu);
    Message m;
    m.from = from;
    m.to = impl_->account.self.userName;
    m.type = MsgType::SystemText;
    m.content = text;
    return impl_->QueueMessage(std::move(m));
}

std::string Service::QueueFriendRequest(FriendRequest request) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mu);
    // Empty fields are filled: a random userName and ticket, a default nick name, and a greeting
    // built from the nick name.
    if (request.userName.empty()) request.userName = "@" + d.RandomHex(32);
    if (request.nickName.empty()) request.nickName = "赵 一 鸣";
    if (request.greeting.empty()) request.greeting = "我是" + request.nickName;
    if (request.ticket.empty()) request.ticket = "v2_" + d.RandomHex(32) + "@stranger";

    Contact asker;
    asker.userName = request.userName;
    asker.nickName = request.nickName;
    asker.sex = 1;
    asker.attrStatus = 233765;
    asker.headSeq = static_cast<std::uint32_t>(d.rng());
    // The asker is kept apart from the contact list, stored in askers and askerTickets under the
    // same userName.
    d.askers[asker.userName] = asker;
    d.askerTickets[asker.userName] = request.ticket;

    const std::string xml =
        "<msg fromusername=\"wxid_" + d.RandomText("abcdefghijklmnopqrstuvwxyz0123456789", 14) +
        "\" encryptusername=\"v1_" + d.RandomHex(32) + "@stranger\" fromnickname=\"" +
        HtmlEscape(request.nickName, Quotes::Escaped) + "\" content=\"" +
        HtmlEscape(request.greeting, Quotes::Escaped) +
        "\"  shortpy=\"\" imagestatus=\"3\" scene=\"" + std::to_string(request.scene) +
        "\" country=\"CN\" province=\"\" city=\"\" sign=\"\" percard=\"1\" sex=\"1\" "
        "alias=\"\" ticket=\"" +
        HtmlEscape(request.ticket, Quotes::Escaped) +
        "\" opcode=\"2\"><brandlist count=\"0\" ver=\"700000123\"></brandlist></msg>";
    Message m;
    m.from = "fmessage";
    m.to = d.account.self.userName;
    m.type = MsgType::FriendRequest;
    // The nick name, greeting and ticket are escaped once as attribute values and then again with
    // the whole document. RecommendInfo below carries them unescaped.
    m.content = HtmlEscape(xml);
    m.recommend.userName = request.userName;
    m.recommend.nickName = request.nickName;
    m.recommend.content = request.greeting;
    m.recommend.scene = request.scene;
    m.recommend.sex = 1;
    m.recommend.attrStatus = asker.attrStatus;
    m.recommend.ticket = request.ticket;
    m.recommend.opCode = 2;
    d.QueueMessage(std::move(m));
    return request.userName;
}

std::string Service::QueueGroupText(const std::string& group, const std::string& member,
                                    const std::string& text) {
    std::lock_guard lock(impl_->mu);
    Message m;
    m.from = group;
    m.to = impl_->account.self.userName;
    // Group messages name the sender inside the content, as member, then ":<br/>", then text.
    m.content = member + ":<br/>" + text;
    return impl_->QueueMessage(std::move(m));
}

std::string Service::QueueOwnMessage(const std::string& to, const std::string& text) {
    std::lock_guard lock(impl_->mu);
    Message m;
    m.from = impl_->account.self.userName;
    m.to = to;
    m.content = text;
    return impl_->QueueMessage(std::move(m));
}

std::string Service::QueuePhoneChatEntered(const std::string& chat) {
    std::lock_guard lock(impl_->mu);
    Message m;
    m.from = impl_->account.self.userName;
    m.to = chat;
    m.type = MsgType::StatusNotify;
    m.content = "&lt;msg&gt;<br/>&lt;op id='2'&gt;<br/>&lt;username&gt;" + chat +
                "&lt;/username&gt;<br/>&lt;/op&gt;<br/>&lt;/msg&gt;";
    m.statusNotifyCode = 2;
    m.statusNotifyUserName = chat;
    // A status notification from the account itself that names chat, queued with selector 7.
    return impl_->QueueMessage(std::move(m), 7);
}

void Service::InjectFault(Endpoint endpoint, Fault fault) {
    std::lock_guard lock(impl_->mu);
    // Replaces any earlier fault for the endpoint, together with its skip and times counters.
    impl_->faults[endpoint] = fault;
}

void Service::ClearFaults() {
    std::lock_guard lock(impl_->mu);
    impl_->faults.clear();
}

void Service::RepeatLastSync() {
    std::lock_guard lock(impl_->mu);
    impl_->repeatNextSync = true;
    impl_->Changed();
}

std::vector<RecordedRequest> Service::Requests() const {
    std::lock_guard lock(impl_->mu);
    return impl_->record;
}

std::vector<RecordedRequest> Service::RequestsTo(const std::string& path) const {
    std::lock_guard lock(impl_->mu);
    std::vector<RecordedRequest> out;
    for (const auto& r : impl_->record) {
        // Matching goes by PathMatches, so a bare cgi name finds its requests on any host.
        if (PathMatches(r.path, path)) out.push_back(r);
    }
    return out;
}

std::vector<SentText> Service::SentTexts(std::size_t from) const {
    std::lock_guard lock(impl_->mu);
    // from is a count of entries already seen; only later ones are returned.
    return Tail(impl_->sentTexts, from);
}

std::vector<SentImage> Service::SentImages(std::size_t from) const {
    std::lock_guard lock(impl_->mu);
    return Tail(impl_->sentImages, from);
}

std::vector<Invitation> Service::Invitations(std::size_t from) const {
    std::lock_guard lock(impl_->mu);
    return Tail(impl_->invitations, from);
}

std::vector<VerifyCall> Service::VerifyCalls(std::size_t from) const {
    std::lock_guard lock(impl_->mu);
    return Tail(impl_->verifyCalls, from);
}

std::vector<RemarkChange> Service::RemarkChanges() const {
    std::lock_guard lock(impl_->mu);
    return impl_->remarkChanges;
}

bool Service::WaitForRequest(const std::string& path, std::chrono::milliseconds timeout,
                             std::size_t count) {
    Impl& d = *impl_;
    std::unique_lock lock(d.mu);
    // Counts handled requests only; a dropped or hanging request counts as soon as Serve marks it
    // handled. Returns false when timeout passes first.
    return d.cv.wait_for(lock, timeout, [&] {
        std::size_t n = 0;
        for (const auto& r : d.record) {
            if (r.handled && PathMatches(r.path, path)) ++n;
        }
        return n >= count;
    });
}

bool Service::WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    Impl& d = *impl_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // version is read before condition runs, so a change made while it runs still ends the
        // wait below.
        std::uint64_t seen = 0;
        {
            std::lock_guard lock(d.mu);
            seen = d.version;
        }
        // Unlocked: the condition may call the accessors, which lock.
        if (condition()) return true;
        std::unique_lock lock(d.mu);
        if (!d.cv.wait_until(lock, deadline, [&] { return d.version != seen; })) {
            lock.unlock();
            // At the deadline the condition gets one last check.
            return condition();
        }
    }
}

}  // namespace wxp::sim
