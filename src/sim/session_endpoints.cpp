/*
 * Serves the session endpoints of the simulated web service: init, contact list, batch contact
 * lookup, avatar, sync check and sync. Each handler first honours call.forcedRet. It then reads
 * credentials from the query or the JSON body, takes mu and validates them with CheckSession
 * before touching the shared account, events and session state. Sync keys carry a read position as
 * key 2, offset by the session's key2Base. SyncCheck and Sync turn the client's key 2 back into a
 * position in events, Sync advances taken, and Init reports taken in its own SyncKey. The
 * anonymous helpers build zeroed replies of the same shape for error returns.
 */
#include "sim/images.h"
#include "sim/service_impl.h"

namespace wxp::sim {

namespace {

// Parses without throwing: malformed JSON yields a discarded value, which each handler checks with
// is_discarded and answers with Ret 1.
Json ParseBody(const std::string& body) {
    return Json::parse(body, nullptr, /*allow_exceptions=*/false);
}

// Tells a missing key apart from one present with an empty value. Init relies on this, so an empty
// pass_ticket passes its presence check while a missing one gets -14.
std::optional<std::string> QueryValue(const Pairs& query, const char* key) {
    bool found = false;
    std::string v = Lookup(query, key, &found);
    if (!found) return std::nullopt;
    return v;
}

// Builds the User object. With a null self every field is zero or empty, which is how the failure
// replies fill it. Otherwise the avatar URL is assembled from headSeq, the user name and skey.
Json UserJson(const Contact* self, std::uint64_t uin, const std::string& skey) {
    Json j = Json::object();
    const bool ok = self != nullptr;
    j["Uin"] = ok ? uin : 0;
    j["UserName"] = ok ? self->userName : "";
    j["NickName"] = ok ? self->nickName : "";
    j["HeadImgUrl"] =
        ok ? "/cgi-bin/mmwebwx-bin/webwxgeticon?seq=" + std::to_string(self->headSeq) +
                 "&username=" + self->userName + "&skey=" + skey
           : "";
    j["RemarkName"] = "";
    j["PYInitial"] = "";
    j["PYQuanPin"] = "";
    j["RemarkPYInitial"] = "";
    j["RemarkPYQuanPin"] = "";
    j["HideInputBarFlag"] = 0;
    j["StarFriend"] = 0;
    j["Sex"] = ok ? self->sex : 0;
    j["Signature"] = ok ? self->signature : "";
    j["AppAccountFlag"] = 0;
    j["VerifyFlag"] = 0;
    j["ContactFlag"] = 0;
    j["WebWxPluginSwitch"] = 0;
    j["HeadImgFlag"] = ok ? 1 : 0;
    j["SnsFlag"] = ok ? self->snsFlag : 0;
    return j;
}

// Init's reply for a failing Ret has the same fields as a success, all zeroed or empty, so a
// client reading fields finds each one present.
Json InitReply(int ret) {
    Json j = Json::object();
    j["BaseResponse"] = BaseResponse(ret);
    j["Count"] = 0;
    j["ContactList"] = Json::array();
    j["SyncKey"] = SyncKeyJson({});
    j["User"] = UserJson(nullptr, 0, "");
    j["ChatSet"] = "";
    j["SKey"] = "";
    j["ClientVersion"] = 0;
    j["SystemTime"] = 0;
    j["GrayScale"] = 0;
    j["InviteStartCount"] = 0;
    j["MPSubscribeMsgCount"] = 0;
    j["MPSubscribeMsgList"] = Json::array();
    j["ClickReportInterval"] = 0;
    return j;
}

// Same-shape empty reply for GetContact failures.
Json ContactListReply(int ret) {
    Json j = Json::object();
    j["BaseResponse"] = BaseResponse(ret);
    j["MemberCount"] = 0;
    j["MemberList"] = Json::array();
    j["Seq"] = 0;
    return j;
}

// Same-shape empty reply for BatchGetContact failures.
Json BatchReply(int ret) {
    Json j = Json::object();
    j["BaseResponse"] = BaseResponse(ret);
    j["Count"] = 0;
    j["ContactList"] = Json::array();
    return j;
}

// Same-shape empty reply for Sync failures, with empty sync keys.
Json SyncReply(int ret) {
    Json j = Json::object();
    j["BaseResponse"] = BaseResponse(ret);
    j["AddMsgCount"] = 0;
    j["AddMsgList"] = Json::array();
    j["ModContactCount"] = 0;
    j["ModContactList"] = Json::array();
    j["DelContactCount"] = 0;
    j["DelContactList"] = Json::array();
    j["ModChatRoomMemberCount"] = 0;
    j["ModChatRoomMemberList"] = Json::array();
    j["Profile"] = EmptyProfileJson();
    j["ContinueFlag"] = 0;
    j["SyncKey"] = SyncKeyJson({});
    j["SKey"] = "";
    j["SyncCheckKey"] = SyncKeyJson({});
    return j;
}

// Key 2's value out of "1_v|2_v|..." or a SyncKey list; nullopt when absent.
std::optional<std::int64_t> Key2FromText(const std::string& text) {
    std::size_t pos = 0;
    // Walks the '|'-separated pairs. For "1_5|2_1003|3_7" the second pair splits at '_' into "2"
    // and "1003", and 1003 is returned. Text with no such pair, including an empty string, falls
    // through to nullopt.
    while (pos <= text.size()) {
        const auto bar = text.find('|', pos);
        const std::string pair = text.substr(pos, bar == std::string::npos ? bar : bar - pos);
        const auto us = pair.find('_');
        if (us != std::string::npos && pair.substr(0, us) == "2") {
            // A non-numeric or out-of-range value after "2_" ends the search with nullopt rather
            // than trying later pairs.
            try {
                return std::stoll(pair.substr(us + 1));
            } catch (...) {
                return std::nullopt;
            }
        }
        if (bar == std::string::npos) break;
        pos = bar + 1;
    }
    return std::nullopt;
}

// Looks for an object in SyncKey.List whose numeric Key is 2 and returns its numeric Val. Entries
// of any other shape are skipped, and any missing level yields nullopt.
std::optional<std::int64_t> Key2FromJson(const Json& body) {
    if (!body.is_object() || !body.contains("SyncKey")) return std::nullopt;
    const Json& key = body["SyncKey"];
    if (!key.is_object() || !key.contains("List") || !key["List"].is_array()) return std::nullopt;
    for (const auto& p : key["List"]) {
        if (p.is_object() && p.value("Key", Json()).is_number() && p["Key"].get<int>() == 2 &&
            p.value("Val", Json()).is_number()) {
            return p["Val"].get<std::int64_t>();
        }
    }
    return std::nullopt;
}

}  // namespace

void Service::Impl::Init(Call& call, Reply& out) {
    // A forced return code answers before any parsing or locking.
    if (call.forcedRet != 0) return SetJsonReply(out, InitReply(call.forcedRet));
    const auto passTicket = QueryValue(call.query, "pass_ticket");
    if (!passTicket) return SetJsonReply(out, InitReply(-14));
    const Json body = ParseBody(call.req.body);
    if (body.is_discarded()) return SetJsonReply(out, InitReply(1));
    Credentials given = FromBaseRequest(body);
    given.passTicket = passTicket;

    std::lock_guard lock(mu);
    Session* s = nullptr;
    // On success CheckSession points s at the session; any nonzero code goes back as Ret in an
    // otherwise empty reply.
    if (const int ret = CheckSession(call, Endpoint::Init, given, true, &s); ret != 0) {
        return SetJsonReply(out, InitReply(ret));
    }
    Json list = Json::array();
    std::string chatSet;
    // ChatSet always starts with filehelper, which is prepended unless it already heads
    // recentChats. Each name gets a trailing comma, so {"@a","@b"} gives "filehelper,@a,@b,".
    // Names Find does not know still enter ChatSet but not ContactList.
    if (account.recentChats.empty() || account.recentChats.front() != "filehelper") {
        chatSet = "filehelper,";
    }
    for (const auto& name : account.recentChats) {
        chatSet += name + ",";
        if (const Contact* c = Find(name))
            list.push_back(ContactJson(*c, s->skey, ContactView::Init));
    }
    Json j = Json::object();
    j["BaseResponse"] = BaseResponse(0);
    j["Count"] = list.size();
    j["ContactList"] = std::move(list);
    // Key 2 is key2Base plus taken, so the client's first Sync starts after the events earlier
    // syncs already handed out.
    j["SyncKey"] =
        SyncKeyJson({{1, s->key1}, {2, s->key2Base + taken}, {3, s->key3}, {1000, s->key1000}});
    j["User"] = UserJson(&account.self, s->uin, s->skey);
    // A non-empty crafted URL replaces the one UserJson built.
    if (!crafted.headImgUrl.empty()) j["User"]["HeadImgUrl"] = crafted.headImgUrl;
    j["ChatSet"] = chatSet;
    j["SKey"] = s->skey;
    j["ClientVersion"] = 385876258;
    j["SystemTime"] = UnixNow();
    j["GrayScale"] = 1;
    j["InviteStartCount"] = 40;
    j["MPSubscribeMsgCount"] = 0;
    j["MPSubscribeMsgList"] = Json::array();
    j["ClickReportInterval"] = 600000;
    SetJsonReply(out, j);
}

void Service::Impl::GetContact(Call& call, Reply& out) {
    if (call.forcedRet != 0) return SetJsonReply(out, ContactListReply(call.forcedRet));
    DelayContactList();
    Credentials given;
    given.skey = QueryValue(call.query, "skey").value_or("");
    given.passTicket = QueryValue(call.query, "pass_ticket").value_or("");
    std::lock_guard lock(mu);
    Session* s = nullptr;
    if (const int ret = CheckSession(call, Endpoint::GetContact, given, true, &s); ret != 0) {
        return SetJsonReply(out, ContactListReply(ret));
    }
    // The cached text is rebuilt only when the session's skey differs from the one it was built
    // with, since the entries are built from s->skey.
    if (contactCacheSkey != s->skey) {
        // Large accounts make replies of several MB; build once per session and change.
        Json list = Json::array();
        for (const auto& c : account.contacts) {
            if (!c.inContactList) continue;
            Json entry = ContactJson(c, s->skey, ContactView::ContactList);
            // Contacts marked EntryArray are sent wrapped in a one-element array instead of as a
            // bare object.
            if (c.damage == EntryDamage::EntryArray) entry = Json::array({std::move(entry)});
            list.push_back(std::move(entry));
        }
        Json j = Json::object();
        j["BaseResponse"] = BaseResponse(0);
        j["MemberCount"] = list.size();
        j["MemberList"] = std::move(list);
        j["Seq"] = 0;
        // The finished text is kept after ToServiceLayout, so later calls for the same skey reuse
        // it without building it again.
        contactCache = ToServiceLayout(j);
        contactCacheSkey = s->skey;
    }
    // The reply is first prepared as for any JSON answer, and its body is then overwritten with
    // the cached text.
    SetJsonReply(out, Json::object());
    out.body = contactCache;
}

void Service::Impl::BatchGetContact(Call& call, Reply& out) {
    if (call.forcedRet != 0) return SetJsonReply(out, BatchReply(call.forcedRet));
    const Json body = ParseBody(call.req.body);
    if (body.is_discarded()) return SetJsonReply(out, BatchReply(1));
    Credentials given = FromBaseRequest(body);
    given.passTicket = QueryValue(call.query, "pass_ticket").value_or("");
    std::lock_guard lock(mu);
    Session* s = nullptr;
    if (const int ret = CheckSession(call, Endpoint::BatchGetContact, given, true, &s); ret != 0) {
        return SetJsonReply(out, BatchReply(ret));
    }
    Json list = Json::array();
    // Entries without a string UserName, and names Find does not know, are dropped silently, so
    // Count can be smaller than the request's list.
    if (body.contains("List") && body["List"].is_array()) {
        for (const auto& entry : body["List"]) {
            if (!entry.is_object() || !entry.value("UserName", Json()).is_string()) continue;
            const Contact* c = Find(entry["UserName"].get<std::string>());
            if (c != nullptr) list.push_back(ContactJson(*c, s->skey, ContactView::Batch));
        }
    }
    Json j = Json::object();
    j["BaseResponse"] = BaseResponse(0);
    j["Count"] = list.size();
    j["ContactList"] = std::move(list);
    SetJsonReply(out, j);
}

void Service::Impl::HeadImage(Call& call, Reply& out) {
    // The content type and cache header are set first, so forced failures and refusals still send
    // them, with an empty body.
    out.contentType = "image/jpeg";
    out.headers.emplace_back("Cache-control", "max-age=604800");
    if (call.forcedRet != 0) return;
    const std::string user = Lookup(call.query, "username");
    {
        std::lock_guard lock(mu);
        const Session* s = Current();
        // Being signed in is judged only by cookies: the current session must be alive, wxuin must
        // equal its uin and webwx_data_ticket its dataTicket.
        const bool signedIn = s != nullptr && s->alive &&
                              Lookup(call.cookies, "wxuin") == std::to_string(s->uin) &&
                              Lookup(call.cookies, "webwx_data_ticket") == s->dataTicket;
        // Avatars are served only for contacts Find knows and for pending askers.
        if (!signedIn || (Find(user) == nullptr && askers.count(user) == 0)) return;
    }
    // The image is produced after mu has been released.
    out.body = AvatarJpeg(user);
}

void Service::Impl::SyncCheck(Call& call, Reply& out) {
    out.contentType = "text/javascript";
    out.headers.emplace_back("Access-Control-Allow-Origin", "*");
    // Every outcome, error or not, is sent as this JavaScript assignment. For example, answer(0,
    // 2) gives window.synccheck={retcode:"0",selector:"2"}.
    auto answer = [&](int retcode, int selector) {
        out.body = "window.synccheck={retcode:\"" + std::to_string(retcode) + "\",selector:\"" +
                   std::to_string(selector) + "\"}";
    };
    if (call.forcedRet != 0) return answer(call.forcedRet, 0);
    Credentials given;
    given.uin = QueryValue(call.query, "uin").value_or("");
    given.sid = QueryValue(call.query, "sid").value_or("");
    given.skey = QueryValue(call.query, "skey").value_or("");
    const auto key2 = Key2FromText(Lookup(call.query, "synckey"));

    // A unique_lock is needed because cv.wait_for releases and retakes mu during the hold.
    std::unique_lock lock(mu);
    Session* s = nullptr;
    if (const int ret = CheckSession(call, Endpoint::SyncCheck, given, true, &s); ret != 0) {
        return answer(ret, 0);
    }
    const std::size_t which = sessions.size() - 1;  // `s` may move while the poll is held
    // The client's key 2 minus key2Base is how far it has read: with key2Base 1000, "2_1003" gives
    // 3. A missing, negative or future position is clamped to LastSeq, so only events after now
    // wake the poll.
    std::int64_t position = key2 ? *key2 - s->key2Base : -1;
    if (position < 0 || position > LastSeq()) position = LastSeq();
    // Returns selector 2 when a repeat of the last Sync is owed, otherwise the selector of the
    // first event past position, otherwise 0 for nothing new.
    auto pending = [&]() -> int {
        if (repeatNextSync) return 2;
        for (const auto& e : events) {
            if (e.seq > position) return e.selector;
        }
        return 0;
    };
    // Holds for up to syncCheckHold and wakes early on shutdown, on the session ending, or on
    // pending work. On timeout, pending() is evaluated once more for the answer.
    cv.wait_for(lock, options.syncCheckHold,
                [&] { return stopping || !sessions[which].alive || pending() != 0; });
    // A session that ended during the hold answers 1101.
    if (!sessions[which].alive) return answer(1101, 0);
    answer(0, pending());
}

void Service::Impl::Sync(Call& call, Reply& out) {
    if (call.forcedRet != 0) return SetJsonReply(out, SyncReply(call.forcedRet));
    const Json body = ParseBody(call.req.body);
    if (body.is_discarded()) return SetJsonReply(out, SyncReply(1));
    Credentials given = FromBaseRequest(body);
    given.passTicket = QueryValue(call.query, "pass_ticket").value_or("");
    // The query's copies of sid and skey must agree with the body's.
    const std::string querySid = Lookup(call.query, "sid");
    const std::string querySkey = Lookup(call.query, "skey");

    std::lock_guard lock(mu);
    Session* s = nullptr;
    int ret = CheckSession(call, Endpoint::Sync, given, true, &s);
    // A mismatch is reported as 1101.
    if (ret == 0 && (querySid != s->sid || querySkey != s->skey)) ret = 1101;
    if (ret != 0) return SetJsonReply(out, SyncReply(ret));

    const auto key2 = Key2FromJson(body);
    std::int64_t position = key2 ? *key2 - s->key2Base : -1;
    // Unlike SyncCheck, an unusable key here falls back to taken, the furthest point any Sync has
    // reached, rather than to LastSeq.
    if (position < 0 || position > LastSeq()) position = taken;
    // A pending repeat moves the start back to where the previous Sync started, so its events are
    // sent again. The flag is cleared so the repeat happens once.
    if (repeatNextSync) {
        repeatNextSync = false;
        position = std::min(position, lastSyncFrom);
    }
    lastSyncFrom = position;

    Json messages = Json::array();
    Json changed = Json::array();
    // Key 201 reports the newest message time delivered, starting from loadTime when no message is
    // sent.
    std::int64_t lastTime = s->loadTime;
    for (const auto& e : events) {
        if (e.seq <= position) continue;
        if (e.message) {
            messages.push_back(MessageJson(*e.message));
            lastTime = std::max(lastTime, e.message->createTime);
        }
        if (!e.modContact.empty()) {
            // Changed contacts are looked up now, so the reply shows their current state; names
            // Find no longer knows are skipped.
            if (const Contact* c = Find(e.modContact)) changed.push_back(ModContactJson(*c));
        }
    }
    const std::int64_t last = LastSeq();
    // taken only grows; Init and later Sync fallbacks start from it.
    taken = std::max(taken, last);
    // The returned key 2 is key2Base plus LastSeq, so the client's next SyncCheck and Sync start
    // after everything sent here.
    const std::vector<std::pair<int, std::int64_t>> key = {{1, s->key1},    {2, s->key2Base + last},
                                                           {3, s->key3},    {11, s->key3 + 17},
                                                           {201, lastTime}, {1000, s->key1000}};

    Json j = SyncReply(0);
    j["AddMsgCount"] = messages.size();
    j["AddMsgList"] = std::move(messages);
    j["ModContactCount"] = changed.size();
    j["ModContactList"] = std::move(changed);
    j["SyncKey"] = SyncKeyJson(key);
    j["SyncCheckKey"] = SyncKeyJson(key);
    SetJsonReply(out, j);

    // Each cookie is Secure and scoped to the request's host, except webwx_data_ticket, which goes
    // to .localhost. wxuin lives three days and the rest twelve hours. HeadImage later checks
    // wxuin and webwx_data_ticket.
    const std::string host = call.hostName;
    const std::int64_t now = UnixNow();
    auto cookie = [&](const std::string& pair, const std::string& domain, std::int64_t life) {
        out.headers.emplace_back("Set-Cookie", pair + "; Domain=" + domain + "; Path=/; Expires=" +
                                                   CookieExpiry(now + life) + "; Secure");
    };
    cookie("wxloadtime=" + std::to_string(s->loadTime) + "_expired", host, 12 * 3600);
    cookie("wxpluginkey=" + std::to_string(s->key1000), host, 12 * 3600);
    cookie("wxuin=" + std::to_string(s->uin), host, 3 * 24 * 3600);
    cookie("wxsid=" + s->sid, host, 12 * 3600);
    cookie("webwx_data_ticket=" + s->dataTicket, ".localhost", 12 * 3600);
    Changed();
}

}  // namespace wxp::sim
