#pragma once
// Reading the contact replies (webwxgetcontact, webwxbatchgetcontact) into contacts, apart from
// the exchanges, in one pass over the reply's text without building a tree of it: a large
// account's contact list is 8 MB, and only a few members of each entry are used.

#include <string_view>
#include <vector>

#include "domain/contacts.h"

namespace wxp::wechat {

// What a contact reply holds.
struct ContactReply {
    bool complete = false;  // the whole text is one JSON object
    bool hasRet = false;    // BaseResponse is an object whose Ret is a number
    double ret = 0;
    bool listIsArray = false;  // the reply's list (MemberList, ContactList) is an array
    // One per well-formed entry of the list, in reply order: an object whose UserName,
    // NickName and HeadImgUrl are strings, whose VerifyFlag is absent, null or a number and
    // whose MemberList is absent, null or an array. An entry with a number for a name, or an
    // array where an object belongs, is not a contact whatever its text holds.
    std::vector<domain::Contact> contacts;
};

// A webwxgetcontact reply: its contacts with cleaned names and the head-image address after
// "/cgi-bin/" (not yet numbered); official and service accounts (a VerifyFlag of 1 or more)
// are left out. Bytes that are not UTF-8 read as U+FFFD.
ContactReply ReadContactList(std::string_view reply);

// A webwxbatchgetcontact reply: one contact per group ("@@" user name) that has
// `ownUserName` among its members, named by its topic or else by its members' names (each
// followed by "、"); `skey` completes each head-image address.
ContactReply ReadGroupBatch(std::string_view reply, std::string_view ownUserName,
                            std::string_view skey);

}  // namespace wxp::wechat
