#include "wechat/contact_replies.h"

#include <unordered_set>

#include "data/text.h"
#include "wechat/display_text.h"

namespace wxp::wechat {

namespace {

// The markers every contact object is cut by.
constexpr std::string_view kNickLeft = "NickName\": \"";
constexpr std::string_view kUserLeft = "&username=";
constexpr std::string_view kUserRight = "&";
constexpr std::string_view kHeadLeft = "/cgi-bin/";
constexpr std::string_view kHeadRight = "\"";
constexpr std::string_view kRemarkLeft = "\"RemarkName\": \"";

// Leading decimal digits as a number; 0 when there are none.
long LeadingNumber(std::string_view text) {
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > 1'000'000'000L) break;  // a flag, never this large; no overflow either
    }
    return value;
}

// The user names of the entries of `list` that have the members the lists are made of with the
// types the service gives them. An entry with a number for a name, or an array where an object
// belongs, is not a contact whatever its text holds.
std::unordered_set<std::string> WellFormedUserNames(const JsonDocument& doc,
                                                    std::string_view list) {
    std::unordered_set<std::string> names;
    const long n = doc.Length(list);
    for (long i = 0; i < n; ++i) {
        const std::string entry = std::string(list) + "[" + std::to_string(i) + "]";
        const auto is = [&](const char* member, JsonDocument::Kind kind) {
            return doc.TypeOf(entry + "." + member) == kind;
        };
        const auto absentOr = [&](const char* member, JsonDocument::Kind kind) {
            const JsonDocument::Kind type = doc.TypeOf(entry + "." + member);
            return type == JsonDocument::Kind::Null || type == kind;
        };
        if (doc.TypeOf(entry) != JsonDocument::Kind::Object ||
            !is("UserName", JsonDocument::Kind::String) ||
            !is("NickName", JsonDocument::Kind::String) ||
            !is("HeadImgUrl", JsonDocument::Kind::String) ||
            !absentOr("VerifyFlag", JsonDocument::Kind::Number) ||
            !absentOr("MemberList", JsonDocument::Kind::Array)) {
            continue;
        }
        names.insert(doc.GetText(entry + ".UserName"));
    }
    return names;
}

}  // namespace

std::vector<std::string> ContactPieces(std::string_view reply) {
    std::vector<std::string> pieces;
    // The list's first object opens right after "[{", not after ",{": without this cut the
    // first contact of every account would be lost. Contacts listed here never carry members
    // of their own, so the first "MemberList": [{ is the list itself.
    std::string first = ExtractBetween(reply, "\"MemberList\": [{", "EncryChatRoomId", 1, true);
    if (!Trim(first).empty()) pieces.push_back(std::move(first));
    std::vector<std::string> rest = ExtractAllBetween(reply, ",{", "EncryChatRoomId");
    if (pieces.empty()) return rest;
    pieces.reserve(1 + rest.size());
    for (std::string& piece : rest) pieces.push_back(std::move(piece));
    return pieces;
}

std::vector<std::string> ContactListPieces(std::string_view reply, const JsonDocument& doc) {
    const std::unordered_set<std::string> names = WellFormedUserNames(doc, "MemberList");
    std::vector<std::string> kept;
    for (std::string& piece : ContactPieces(reply)) {
        if (names.count(ExtractBetween(piece, kUserLeft, kUserRight)) != 0) {
            kept.push_back(std::move(piece));
        }
    }
    return kept;
}

std::optional<domain::Contact> ContactFromPiece(std::string_view piece) {
    if (LeadingNumber(ExtractBetween(piece, "VerifyFlag\": ", ",")) != 0) return std::nullopt;
    domain::Contact contact;
    contact.name = NameFromReply(piece, kNickLeft);
    contact.userName = ExtractBetween(piece, kUserLeft, kUserRight);
    contact.headImage = ExtractBetween(piece, kHeadLeft, kHeadRight);
    contact.remarkName = NameFromReply(piece, kRemarkLeft);
    return contact;
}

std::vector<domain::Contact> GroupsFromBatchReply(std::string_view reply, const JsonDocument& doc,
                                                  std::string_view ownUserName,
                                                  std::string_view skey) {
    const std::unordered_set<std::string> wellFormed = WellFormedUserNames(doc, "ContactList");
    std::vector<domain::Contact> groups;
    for (const std::string& piece : ExtractAllBetween(reply, "\"@@", "EncryChatRoomId")) {
        if (!ContainsText(piece, ownUserName)) continue;  // the account is not among the members
        domain::Contact group;
        group.userName = ExtractBetween(piece, kUserLeft, kUserRight);
        if (wellFormed.count(group.userName) == 0) continue;

        group.name = NameFromReply(piece, kNickLeft);
        if (group.name.empty()) {
            // A group without a topic is shown by its members' names, as the phone does.
            for (const std::string& member : NamesFromReply(piece, kNickLeft)) {
                group.name += member + "、";
            }
        }
        group.headImage = ExtractBetween(piece, kHeadLeft, kHeadRight) + std::string(skey);
        groups.push_back(std::move(group));
    }
    return groups;
}

}  // namespace wxp::wechat
