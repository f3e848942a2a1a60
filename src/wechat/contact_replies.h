#pragma once
// Reading the contact replies (webwxgetcontact, webwxbatchgetcontact) into contacts, apart from
// the exchanges, so that every reader of these replies reads them the one way the lists do.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/json_document.h"
#include "domain/contacts.h"

namespace wxp::wechat {

// The contact reply cut into one piece per contact object, from its first member up to its
// "EncryChatRoomId" member.
std::vector<std::string> ContactPieces(std::string_view reply);

// The pieces of a webwxgetcontact reply whose entries in the parsed `doc` are well formed (the
// members the lists are made of, with the types the service gives them).
std::vector<std::string> ContactListPieces(std::string_view reply, const JsonDocument& doc);

// The contact one piece makes (not yet numbered); none for an official or service account.
std::optional<domain::Contact> ContactFromPiece(std::string_view piece);

// The groups of a webwxbatchgetcontact reply (`doc` is the parsed `reply`): one per
// well-formed group that has `ownUserName` among its members, named by its topic or else by its
// members' names; `skey` completes each head-image address.
std::vector<domain::Contact> GroupsFromBatchReply(std::string_view reply, const JsonDocument& doc,
                                                  std::string_view ownUserName,
                                                  std::string_view skey);

}  // namespace wxp::wechat
