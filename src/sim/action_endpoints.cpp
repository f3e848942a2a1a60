/*
 * Serves the simulated service's action endpoints: sending texts and images, accepting friend
 * requests, uploading media, inviting members to a group chat and setting remark names. Each JSON
 * action first goes through ReadAction, which answers a forced fault or an unparseable body with
 * that action's own failure shape. The action then takes the Impl's mutex and checks the session
 * through CheckSession. Endpoints other than the upload preflight record what they did in a list
 * on the Impl and then call Changed. Uploads are multipart forms authenticated by their
 * data-ticket field; a large file arrives in chunks that are collected per session, client media
 * id and MD5, and reassembled once every chunk is in.
 */
#include <optional>

#include "sim/images.h"
#include "sim/multipart.h"
#include "sim/service_impl.h"

namespace wxp::sim {

namespace {

Json ParseBody(std::string_view body) {
    // With exceptions off, bad input yields a discarded value, which callers test with
    // is_discarded.
    return Json::parse(body, nullptr, /*allow_exceptions=*/false);
}

// Numbers come back as decimal text, so "ToUserName": 5 reads as "5"; a missing field, a field of
// another kind, or a non-object gives an empty string.
std::string Text(const Json& object, const char* name) {
    if (!object.is_object() || !object.contains(name)) return {};
    const Json& v = object[name];
    if (v.is_string()) return v.get<std::string>();
    // Unsigned is tested first because an unsigned value also counts as integer, and reading a
    // large one as int64 would make it negative.
    if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
    if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
    return {};
}

std::int64_t Number(const Json& object, const char* name, std::int64_t fallback = -1) {
    // A floating-point value passes is_number and is truncated, so 1.9 reads as 1.
    if (!object.is_object() || !object.contains(name) || !object[name].is_number()) return fallback;
    return object[name].get<std::int64_t>();
}

// The decimal number `text` holds, or `fallback`.
std::int64_t DecimalOr(const std::string& text, std::int64_t fallback) {
    // At most 12 digits keeps the value below 10^12, so it cannot overflow; "03" gives 3, while
    // "", "-1" or " 3" give the fallback.
    if (text.empty() || text.size() > 12) return fallback;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return fallback;
        value = value * 10 + (c - '0');
    }
    return value;
}

Json SendReply(int ret, const std::string& msgId, const std::string& localId) {
    Json j = Json::object();
    j["BaseResponse"] = BaseResponse(ret);
    j["MsgID"] = msgId;
    j["LocalID"] = localId;
    return j;
}

Json SendFailure(int ret) {
    return SendReply(ret, "", "");
}

Json BaseOnly(int ret) {
    Json j = Json::object();
    j["BaseResponse"] = BaseResponse(ret);
    return j;
}

Json ChatRoomReply(int ret) {
    Json j = Json::object();
    j["BaseResponse"] = BaseResponse(ret);
    j["MemberCount"] = 0;
    j["MemberList"] = Json::array();
    return j;
}

Json UploadFailure(int ret) {
    Json j = Json::object();
    j["BaseResponse"] = BaseResponse(ret);
    j["MediaId"] = "";
    j["StartPos"] = 0;
    j["CDNThumbImgHeight"] = 0;
    j["CDNThumbImgWidth"] = 0;
    return j;
}

using Credentials = Service::Impl::Credentials;

struct ActionRequest {
    Json body;
    Credentials given;
};

// What every JSON action begins with. A fault that forces a failure, or a body that is no JSON,
// is answered here with `failure` and yields nothing; otherwise the body and the credentials it
// names, with the address's pass ticket where the action's address carries one (a missing
// ticket reads as an empty one, which no session has).
std::optional<ActionRequest> ReadAction(const Call& call, Reply& out, Json (*failure)(int),
                                        bool passTicketInAddress = true) {
    // A forced failure is answered before the body is parsed at all.
    if (call.forcedRet != 0) {
        SetJsonReply(out, failure(call.forcedRet));
        return std::nullopt;
    }
    ActionRequest request{ParseBody(call.req.body), {}};
    if (request.body.is_discarded()) {
        SetJsonReply(out, failure(1));
        return std::nullopt;
    }
    request.given = Service::Impl::FromBaseRequest(request.body);
    if (passTicketInAddress) request.given.passTicket = Lookup(call.query, "pass_ticket");
    return request;
}

Json MsgOf(const Json& body) {
    // A missing Msg gives a null value, which Text and Number treat as absent.
    return body.is_object() && body.contains("Msg") ? body["Msg"] : Json();
}

}  // namespace

void Service::Impl::SendMsg(Call& call, Reply& out) {
    const auto request = ReadAction(call, out, SendFailure);
    if (!request) return;
    const Json msg = MsgOf(request->body);

    // A unique_lock is needed because the hold below waits on cv.
    std::unique_lock lock(mu);
    // While sends are held, each send counts itself in heldSends and waits with mu released, until
    // the hold is lifted or the service is stopping; only then is the session checked.
    if (sendsHeld) {
        ++heldSends;
        Changed();
        cv.wait(lock, [&] { return stopping || !sendsHeld; });
        --heldSends;
    }
    Session* s = nullptr;
    if (const int ret = CheckSession(call, Endpoint::SendMsg, request->given, true, &s); ret != 0) {
        return SetJsonReply(out, SendFailure(ret));
    }
    // Only a text message with a non-empty recipient is accepted; anything else gets Ret 1.
    if (Number(msg, "Type") != ToNumber(MsgType::Text) || Text(msg, "ToUserName").empty()) {
        return SetJsonReply(out, SendFailure(1));
    }
    SentText sent{Text(msg, "FromUserName"), Text(msg, "ToUserName"), Text(msg, "Content"),
                  Text(msg, "LocalID")};
    // Copied before `sent` is moved into the list.
    const std::string localId = sent.localId;
    sentTexts.push_back(std::move(sent));
    SetJsonReply(out, SendReply(0, NewMsgId(), localId));
    Changed();
}

void Service::Impl::VerifyUser(Call& call, Reply& out) {
    const auto request = ReadAction(call, out, BaseOnly);
    if (!request) return;
    const Json& body = request->body;

    std::lock_guard lock(mu);
    Session* s = nullptr;
    int ret = CheckSession(call, Endpoint::VerifyUser, request->given, true, &s);
    // The body's skey must equal the session's, or the call fails with 1101.
    if (ret == 0 && Text(body, "skey") != s->skey) ret = 1101;
    VerifyCall record;
    // A missing Opcode reads as 0, which is neither 2 nor 3 and so fails with Ret 1.
    record.opcode = static_cast<int>(Number(body, "Opcode", 0));
    if (body.contains("VerifyUserList") && body["VerifyUserList"].is_array() &&
        !body["VerifyUserList"].empty()) {
        // Only the first entry of the list is read.
        record.userName = Text(body["VerifyUserList"][0], "Value");
        record.ticket = Text(body["VerifyUserList"][0], "VerifyUserTicket");
    }
    if (ret == 0 && record.opcode == 3) {
        // Only a pending request, answered with the ticket it came with, can be accepted.
        const auto t = askerTickets.find(record.userName);
        if (t == askerTickets.end() || t->second != record.ticket) {
            ret = -1;
        } else {
            // The pending request's contact is copied out before both maps drop the entry, then
            // added as a contact and announced by a system-text message.
            Contact friendNow = askers[record.userName];
            askers.erase(record.userName);
            askerTickets.erase(t);
            // Copied before the contact is moved into AddContact.
            const std::string nick = friendNow.nickName;
            const std::string name = friendNow.userName;
            AddContact(std::move(friendNow));
            Message notice;
            notice.from = name;
            notice.to = account.self.userName;
            notice.type = MsgType::SystemText;
            notice.content = "你已添加了" + nick + "，现在可以开始聊天了。";
            QueueMessage(std::move(notice), 2, name);
        }
    } else if (ret == 0 && record.opcode != 2) {
        ret = 1;
    }
    record.ret = ret;
    // Every call that reached the session check is recorded, failed ones included, with the Ret it
    // got.
    verifyCalls.push_back(record);
    SetJsonReply(out, BaseOnly(ret));
    Changed();
}

void Service::Impl::UploadPreflight(Call&, Reply& out) {
    // Browsers upload across origins; the answers name the web page's origin.
    out.headers.emplace_back("Access-Control-Allow-Origin", "https://" + DefaultWebHost());
    out.headers.emplace_back("Access-Control-Allow-Credentials", "true");
    out.headers.emplace_back("Access-Control-Allow-Methods", "POST, OPTIONS");
    out.headers.emplace_back("Access-Control-Allow-Headers", "Content-Type");
}

// The upload refuses, with Ret 1 and no MediaId, a form it cannot use: fields that disagree on
// the size, a file over 25 MiB, more than one chunk's bytes in one request, a chunk of the wrong
// length, or a file whose reassembled bytes do not match its size and MD5. The real service's
// answer to an oversized single request is not documented; Ret 1 is its generic refusal.
void Service::Impl::UploadMedia(Call& call, Reply& out) {
    out.headers.emplace_back("Access-Control-Allow-Origin", "https://" + DefaultWebHost());
    out.headers.emplace_back("Access-Control-Allow-Credentials", "true");
    // A forced 1205 goes through the upload and yields a placeholder MediaId; any other forced
    // failure is answered at once.
    if (call.forcedRet != 0 && call.forcedRet != 1205) {
        return SetJsonReply(out, UploadFailure(call.forcedRet));
    }
    std::vector<FormPart> parts;
    // The boundary is read from this header rather than from Content-Type.
    const std::string type = call.req.get_header_value("X-Wxp-Sim-Content-Type");
    if (!ParseMultipart(call.req.body, MultipartBoundary(type), parts)) {
        return SetJsonReply(out, UploadFailure(1));
    }
    // If a field name repeats, the first part with that name wins.
    auto field = [&](const char* name) -> const FormPart* {
        for (const auto& p : parts) {
            if (p.name == name) return &p;
        }
        return nullptr;
    };
    const FormPart* ticket = field("webwx_data_ticket");
    const FormPart* request = field("uploadmediarequest");
    const FormPart* file = field("filename");
    const FormPart* size = field("size");
    const FormPart* pass = field("pass_ticket");
    const FormPart* chunksField = field("chunks");
    const FormPart* chunkField = field("chunk");
    const Json doc = request ? ParseBody(request->value) : Json();

    std::lock_guard lock(mu);
    const Session* current = Current();
    // The form field, not the cookie, authenticates an upload.
    if (current == nullptr || ticket == nullptr || ticket->value != current->dataTicket) {
        return SetJsonReply(out, UploadFailure(1100));
    }
    // A missing uploadmediarequest leaves a null document that passes here, but TotalLen then
    // reads as -1 and fails the size check below.
    if (doc.is_discarded() || file == nullptr || size == nullptr) {
        return SetJsonReply(out, UploadFailure(1));
    }
    Credentials given = FromBaseRequest(doc);
    given.passTicket = pass ? pass->value : std::string();
    Session* s = nullptr;
    if (const int ret = CheckSession(call, Endpoint::UploadMedia, given, false, &s); ret != 0) {
        return SetJsonReply(out, UploadFailure(ret));
    }
    // With TotalLen 1000, the size field and DataLen must both be exactly "1000", and StartPos
    // must be 0.
    const std::int64_t total = Number(doc, "TotalLen");
    const std::string n = std::to_string(total);
    const std::string md5 = Text(doc, "FileMd5");
    if (total <= 0 || static_cast<std::uint64_t>(total) > kMaxUploadBytes || file->value.empty() ||
        size->value != n || Text(doc, "DataLen") != n || Number(doc, "StartPos") != 0) {
        return SetJsonReply(out, UploadFailure(1));
    }
    const auto length = static_cast<std::uint64_t>(total);

    // The answer to a whole file: its MediaId (a placeholder's when uploading too often).
    auto issue = [&](const std::string& bytes) {
        const std::string mediaId = "@crypt_" + RandomHex(8) + "_" + RandomHex(320);
        // Under 1205 the stored bytes are a placeholder image rather than the upload, yet the
        // reply still carries a MediaId, with BaseResponse 1205.
        media[mediaId] = call.forcedRet == 1205 ? AvatarJpeg("placeholder") : bytes;
        // SendMsgImg accepts only media ids recorded on the sending session.
        s->mediaIds.insert(mediaId);
        Json j = Json::object();
        j["BaseResponse"] = BaseResponse(call.forcedRet);
        j["MediaId"] = mediaId;
        // Reports the bytes stored for the file; for issue({}) this is 0.
        j["StartPos"] = bytes.size();
        j["CDNThumbImgHeight"] = 100;
        j["CDNThumbImgWidth"] = 75;
        j["EncryFileName"] = PercentEncode(file->fileName);
        SetJsonReply(out, j);
        Changed();
    };

    // A form with no chunk fields must carry the whole file in one chunk's worth of bytes,
    // matching TotalLen and FileMd5.
    if (chunksField == nullptr && chunkField == nullptr) {
        if (file->value.size() != length || length > kUploadChunkBytes ||
            md5 != Md5Hex(file->value)) {
            return SetJsonReply(out, UploadFailure(1));
        }
        // A token is taken only when no fault is forced; if none is left, the answer becomes 1205.
        if (call.forcedRet == 0 && !TakeToken(LimitedAction::Upload)) call.forcedRet = 1205;
        return issue(file->value);
    }

    // Rounds up: with chunk size C, a length of 2C+1 needs 3 chunks.
    const std::int64_t expectedChunks =
        static_cast<std::int64_t>((length + kUploadChunkBytes - 1) / kUploadChunkBytes);
    const std::int64_t chunks = chunksField ? DecimalOr(chunksField->value, -1) : -1;
    const std::int64_t chunk = chunkField ? DecimalOr(chunkField->value, -1) : -1;
    if (chunks != expectedChunks || chunk < 0 || chunk >= chunks) {
        return SetJsonReply(out, UploadFailure(1));
    }
    // Every chunk but the last is C bytes, and the last holds the remainder; for 2C+1 bytes, chunk
    // 2 holds one byte, while for exactly 2C bytes the last chunk is a full C.
    const std::uint64_t expectedLength =
        chunk + 1 < chunks ? kUploadChunkBytes
                           : length - static_cast<std::uint64_t>(chunks - 1) * kUploadChunkBytes;
    if (file->value.size() != expectedLength) return SetJsonReply(out, UploadFailure(1));

    // Uploads of earlier logins will never be finished.
    std::erase_if(chunkedUploads, [&](const auto& entry) { return entry.second.sid != s->sid; });
    // Keys on session, client media id and MD5, so two files sharing a ClientMediaId but differing
    // in content are kept apart.
    const std::string key = s->sid + "|" + Text(doc, "ClientMediaId") + "|" + md5;
    const bool starting = chunkedUploads.count(key) == 0;
    // A token is taken once per upload, on its first chunk, not once per chunk.
    if (call.forcedRet == 0 && starting && !TakeToken(LimitedAction::Upload)) call.forcedRet = 1205;
    if (call.forcedRet == 1205) {
        // Any partial upload under this key is dropped, and a placeholder is issued at once.
        chunkedUploads.erase(key);
        return issue({});
    }
    ChunkedUpload& upload = chunkedUploads[key];
    upload.sid = s->sid;
    upload.chunks = static_cast<int>(chunks);
    upload.received[static_cast<int>(chunk)] = file->value;  // a chunk sent again replaces it

    std::uint64_t received = 0;
    // Since each chunk's length was checked, this sums to the bytes received so far.
    for (const auto& [index, bytes] : upload.received) received += bytes.size();
    // Until every chunk is in, the reply is Ret 0 with an empty MediaId and StartPos set to the
    // bytes received; two of three full chunks give 2C.
    if (static_cast<std::int64_t>(upload.received.size()) < chunks) {
        Json j = UploadFailure(0);
        j["StartPos"] = received;
        SetJsonReply(out, j);
        return Changed();
    }
    std::string whole;
    whole.reserve(received);
    for (const auto& [index, bytes] : upload.received) whole += bytes;
    // The entry is erased before the check, so after a failed reassembly the whole file must be
    // sent again.
    chunkedUploads.erase(key);
    if (whole.size() != length || Md5Hex(whole) != md5) return SetJsonReply(out, UploadFailure(1));
    issue(whole);
}

void Service::Impl::SendMsgImg(Call& call, Reply& out) {
    const auto request = ReadAction(call, out, SendFailure);
    if (!request) return;
    const Json msg = MsgOf(request->body);

    std::lock_guard lock(mu);
    Session* s = nullptr;
    if (const int ret = CheckSession(call, Endpoint::SendMsgImg, request->given, true, &s);
        ret != 0) {
        return SetJsonReply(out, SendFailure(ret));
    }
    const std::string mediaId = Text(msg, "MediaId");
    // A media id not issued to this session, or a type other than image, gets Ret -1.
    if (Number(msg, "Type") != ToNumber(MsgType::Image) || s->mediaIds.count(mediaId) == 0) {
        return SetJsonReply(out, SendFailure(-1));
    }
    sentImages.push_back(
        SentImage{Text(msg, "FromUserName"), Text(msg, "ToUserName"), mediaId, media[mediaId]});
    SetJsonReply(out, SendReply(0, NewMsgId(), Text(msg, "LocalID")));
    Changed();
}

void Service::Impl::UpdateChatRoom(Call& call, Reply& out) {
    const auto request = ReadAction(call, out, ChatRoomReply);
    if (!request) return;
    const Json& body = request->body;

    std::lock_guard lock(mu);
    Session* s = nullptr;
    int ret = CheckSession(call, Endpoint::UpdateChatRoom, request->given, true, &s);
    Invitation invitation{Text(body, "ChatRoomName"), Text(body, "InviteMemberList"), 0};
    if (ret == 0) {
        const Contact* group = Find(invitation.chatRoom);
        // Only invitations are served; a member, the own account or an unknown group fails.
        if (Lookup(call.query, "fun") != "invitemember" || group == nullptr || !group->IsGroup() ||
            !group->HasMember(account.self.userName) || invitation.invitee.empty() ||
            invitation.invitee == account.self.userName || group->HasMember(invitation.invitee)) {
            ret = 1;
        }
    }
    invitation.ret = ret;
    invitations.push_back(invitation);
    SetJsonReply(out, ChatRoomReply(ret));
    Changed();
}

void Service::Impl::OpLog(Call& call, Reply& out) {
    // The remark call's address carries no pass ticket.
    const auto request = ReadAction(call, out, BaseOnly, /*passTicketInAddress=*/false);
    if (!request) return;
    const Json& body = request->body;

    std::lock_guard lock(mu);
    Session* s = nullptr;
    if (const int ret = CheckSession(call, Endpoint::OpLog, request->given, true, &s); ret != 0) {
        return SetJsonReply(out, BaseOnly(ret));
    }
    const std::int64_t cmd = Number(body, "CmdId");
    const std::string user = Text(body, "UserName");
    Contact* contact = FindMutable(user);
    // Only CmdId 2 and 3 are served, and only for a known contact; anything else gets Ret 1.
    if ((cmd != 2 && cmd != 3) || contact == nullptr) return SetJsonReply(out, BaseOnly(1));
    // CmdId 3 succeeds without changing anything.
    if (cmd == 2) {
        contact->remarkName = Text(body, "RemarkName");
        contactCacheSkey.clear();
        remarkChanges.push_back(RemarkChange{user, contact->remarkName});
        // A changed contact is news of kind 4 for the sync check.
        Event e;
        // The event gets the sequence number one past LastSeq(), so the next sync check sees it as
        // new.
        e.seq = LastSeq() + 1;
        e.selector = 4;
        e.modContact = user;
        events.push_back(std::move(e));
    }
    SetJsonReply(out, BaseOnly(0));
    Changed();
}

}  // namespace wxp::sim
