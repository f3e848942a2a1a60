/*
 * Builds the JSON replies of the web endpoints: contacts in three views, group members, queued
 * messages, sync keys and an empty profile, plus the time helpers and the cookie expiry text. Each
 * builder inserts members into an ordered_json in the order the service sends them. SetJsonReply
 * turns the tree into bytes with ToServiceLayout, so the order of the assignments is part of the
 * output and must not change.
 */
#include <chrono>
#include <ctime>

#include "sim/service_impl.h"

namespace wxp::sim {

std::int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Produces the cookie date form "Www, DD-Mon-YYYY HH:MM:SS GMT" in UTC. gmtime_r fills tm, so
// tm_wday and tm_mon index the fixed English name tables, and the 64-byte buffer holds the longest
// result with room to spare.
std::string CookieExpiry(std::int64_t unixSeconds) {
    // Formatted by hand: strftime would follow the process locale.
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d-%s-%04d %02d:%02d:%02d GMT", kDays[tm.tm_wday],
                  tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return buf;
}

Json BaseResponse(int ret) {
    Json j = Json::object();
    j["Ret"] = ret;
    j["ErrMsg"] = "";
    return j;
}

namespace {

// Groups point at webwxgetheadimg and everyone else at webwxgeticon. headSeq and userName go in as
// they are, and an empty skey still leaves a trailing "&skey=" in the URL.
std::string HeadImgUrl(const Contact& c, const std::string& skey) {
    const char* kind = c.IsGroup() ? "webwxgetheadimg" : "webwxgeticon";
    return std::string("/cgi-bin/mmwebwx-bin/") + kind + "?seq=" + std::to_string(c.headSeq) +
           "&username=" + c.userName + "&skey=" + skey;
}

}  // namespace

Json MemberJson(const GroupMember& m) {
    Json j = Json::object();
    j["Uin"] = 0;
    j["UserName"] = m.userName;
    j["NickName"] = m.nickName;
    j["AttrStatus"] = m.attrStatus;
    j["PYInitial"] = "";
    j["PYQuanPin"] = "";
    j["RemarkPYInitial"] = "";
    j["RemarkPYQuanPin"] = "";
    j["MemberStatus"] = 0;
    j["DisplayName"] = m.displayName;
    j["KeyWord"] = "";
    return j;
}

// Shapes one contact for the reply named by view. Init lists at most the first two group members
// with their nick names cleared, Batch lists all members and adds the owner fields, and
// ContactList lists none. A group of five members thus gets MemberCount 5 with two entries under
// Init, 5 with five under Batch, and 0 with none under ContactList.
Json ContactJson(const Contact& c, const std::string& skey, ContactView view) {
    Json j = Json::object();
    j["Uin"] = 0;
    j["UserName"] = c.userName;
    j["NickName"] = c.nickName;
    // Batch replies carry the icon URL without the session key.
    j["HeadImgUrl"] = HeadImgUrl(c, view == ContactView::Batch ? std::string() : skey);
    j["ContactFlag"] = c.contactFlag;
    Json members = Json::array();
    if (c.IsGroup() && view != ContactView::ContactList) {
        // The init reply carries only the first members, without their names.
        const std::size_t n = view == ContactView::Init ? std::min<std::size_t>(2, c.members.size())
                                                        : c.members.size();
        for (std::size_t i = 0; i < n; ++i) {
            GroupMember m = c.members[i];
            if (view == ContactView::Init) m.nickName.clear();
            members.push_back(MemberJson(m));
        }
    }
    j["MemberCount"] = c.IsGroup() && view != ContactView::ContactList ? c.members.size() : 0;
    j["MemberList"] = std::move(members);
    j["RemarkName"] = c.remarkName;
    j["HideInputBarFlag"] = 0;
    j["Sex"] = c.sex;
    j["Signature"] = c.signature;
    j["VerifyFlag"] = c.verifyFlag;
    j["OwnerUin"] = view == ContactView::Batch ? c.ownerUin : 0;
    j["PYInitial"] = c.pyInitial;
    j["PYQuanPin"] = c.pyQuanPin;
    j["RemarkPYInitial"] = "";
    j["RemarkPYQuanPin"] = "";
    j["StarFriend"] = 0;
    j["AppAccountFlag"] = 0;
    j["Statues"] = c.statues;
    j["AttrStatus"] = c.attrStatus;
    j["Province"] = c.province;
    j["City"] = c.city;
    j["Alias"] = c.alias;
    j["SnsFlag"] = c.snsFlag;
    j["UniFriend"] = 0;
    j["DisplayName"] = "";
    j["ChatRoomId"] = 0;
    j["KeyWord"] = c.keyWord;
    j["EncryChatRoomId"] = view == ContactView::Batch ? c.encryChatRoomId : "";
    j["IsOwner"] = view == ContactView::Batch && c.ownerUin != 0 ? 1 : 0;
    // Damage is applied last. Assigning an existing key of an ordered_json keeps its position, so
    // the broken value sits where the good one was, and only ContactList replies carry it.
    if (view == ContactView::ContactList) {
        if (c.damage == EntryDamage::UserNameNumber) j["UserName"] = 2123456780;
        if (c.damage == EntryDamage::NickNameArray) j["NickName"] = Json::array({c.nickName});
    }
    return j;
}

// The contact as it appears among a sync reply's modified contacts: every group member is listed
// with names, and the icon URL never has an skey.
Json ModContactJson(const Contact& c) {
    Json j = Json::object();
    j["UserName"] = c.userName;
    j["NickName"] = c.nickName;
    j["Sex"] = c.sex;
    j["HeadImgUpdateFlag"] = 1;
    j["ContactType"] = 0;
    j["Alias"] = c.alias;
    j["ChatRoomOwner"] = "";
    j["HeadImgUrl"] = HeadImgUrl(c, "");
    j["ContactFlag"] = c.contactFlag;
    Json members = Json::array();
    if (c.IsGroup()) {
        for (const auto& m : c.members) members.push_back(MemberJson(m));
    }
    j["MemberCount"] = c.IsGroup() ? c.members.size() : 0;
    j["MemberList"] = std::move(members);
    j["HideInputBarFlag"] = 0;
    j["Signature"] = c.signature;
    j["VerifyFlag"] = c.verifyFlag;
    j["RemarkName"] = c.remarkName;
    j["Statues"] = c.statues;
    j["AttrStatus"] = c.attrStatus;
    j["Province"] = c.province;
    j["City"] = c.city;
    j["SnsFlag"] = c.snsFlag;
    j["KeyWord"] = c.keyWord;
    return j;
}

// Builds one message entry of a sync reply. Most media and app fields are fixed empty values; only
// the fields taken from m vary.
Json MessageJson(const Message& m) {
    Json j = Json::object();
    j["MsgId"] = m.msgId;
    j["FromUserName"] = m.from;
    j["ToUserName"] = m.to;
    j["MsgType"] = ToNumber(m.type);
    // A binary value is the layout writer's mark for bytes it must copy unchecked.
    j["Content"] =
        m.rawContent
            ? Json::binary(Json::binary_t::container_type(m.content.begin(), m.content.end()))
            : Json(m.content);
    j["Status"] = m.status;
    j["ImgStatus"] = m.imgStatus;
    j["CreateTime"] = m.createTime;
    j["VoiceLength"] = 0;
    j["PlayLength"] = 0;
    j["FileName"] = "";
    j["FileSize"] = "";
    j["MediaId"] = "";
    j["Url"] = "";
    j["AppMsgType"] = 0;
    j["StatusNotifyCode"] = m.statusNotifyCode;
    j["StatusNotifyUserName"] = m.statusNotifyUserName;
    Json r = Json::object();
    r["UserName"] = m.recommend.userName;
    r["NickName"] = m.recommend.nickName;
    r["QQNum"] = 0;
    r["Province"] = "";
    r["City"] = "";
    r["Content"] = m.recommend.content;
    r["Signature"] = "";
    r["Alias"] = "";
    r["Scene"] = m.recommend.scene;
    r["VerifyFlag"] = 0;
    r["AttrStatus"] = m.recommend.attrStatus;
    r["Sex"] = m.recommend.sex;
    r["Ticket"] = m.recommend.ticket;
    r["OpCode"] = m.recommend.opCode;
    j["RecommendInfo"] = std::move(r);
    j["ForwardFlag"] = 0;
    Json app = Json::object();
    app["AppID"] = "";
    app["Type"] = 0;
    j["AppInfo"] = std::move(app);
    j["HasProductId"] = 0;
    j["Ticket"] = "";
    j["ImgHeight"] = m.imgHeight;
    j["ImgWidth"] = m.imgWidth;
    j["SubMsgType"] = 0;
    // msgId must be decimal digits, since std::stoull throws on anything else. Ids from NewMsgId
    // stay below 2^63, so this number matches the string exactly.
    j["NewMsgId"] = std::stoull(m.msgId);
    j["OriContent"] = "";
    j["EncryFileName"] = "";
    return j;
}

// Each (key, value) pair becomes {"Key","Val"} in the given order, and Count is the number of
// pairs, so an empty vector gives Count 0 and an empty List.
Json SyncKeyJson(const std::vector<std::pair<int, std::int64_t>>& pairs) {
    Json list = Json::array();
    for (const auto& [key, val] : pairs) {
        Json p = Json::object();
        p["Key"] = key;
        p["Val"] = val;
        list.push_back(std::move(p));
    }
    Json j = Json::object();
    j["Count"] = pairs.size();
    j["List"] = std::move(list);
    return j;
}

// The buff helper builds the {"Buff": ""} wrapper that the profile uses for its text fields.
Json EmptyProfileJson() {
    auto buff = [] {
        Json b = Json::object();
        b["Buff"] = "";
        return b;
    };
    Json j = Json::object();
    j["BitFlag"] = 0;
    j["UserName"] = buff();
    j["NickName"] = buff();
    j["BindUin"] = 0;
    j["BindEmail"] = buff();
    j["BindMobile"] = buff();
    j["Status"] = 0;
    j["Sex"] = 0;
    j["PersonalCard"] = 0;
    j["Alias"] = "";
    j["HeadImgUpdateFlag"] = 0;
    j["HeadImgUrl"] = "";
    j["Signature"] = "";
    return j;
}

// Every JSON reply goes out as text/plain with status 200, whatever Ret the body holds, along with
// an HSTS header. The body ends in the single line feed that ToServiceLayout adds.
void SetJsonReply(Reply& out, const Json& body) {
    out.status = 200;
    out.contentType = "text/plain";
    out.body = ToServiceLayout(body);
    out.headers.emplace_back("Strict-Transport-Security", "max-age=31536000 ; includeSubDomains");
}

}  // namespace wxp::sim
