// The batch contact reply that completes the group list, read as RefreshGroupList reads it
// (from the raw bytes, in one pass): one row per well-formed group the account is a member of,
// named by its topic or else by its members, appended once per user name.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/json_document.h"
#include "domain/contacts.h"
#include "fuzz_support.h"
#include "fuzz_world.h"
#include "wechat/contact_replies.h"

namespace {

bool Listed(const wxp::JsonDocument& doc, const std::string& userName) {
    for (long i = 0; i < doc.Length("ContactList"); ++i) {
        if (doc.GetText("ContactList[" + std::to_string(i) + "].UserName") == userName) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    wxp::fuzz::World& world = wxp::fuzz::FreshWorld();
    FuzzedDataProvider in(data, size);
    const std::string own = in.ConsumeRandomLengthString(40);
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    wxp::JsonDocument doc;
    const bool parsed = doc.Parse(wxp::fuzz::ReplyText(bytes));

    const wxp::wechat::ContactReply read = wxp::wechat::ReadGroupBatch(bytes, own, "@crypt_skey");
    wxp::fuzz::Require(read.complete || read.contacts.empty(),
                       "a reply that is not whole yields no groups");
    wxp::domain::ContactList& groups = world.model.groups;
    for (const wxp::domain::Contact& group : read.contacts) {
        wxp::fuzz::Require(!parsed || Listed(doc, group.userName),
                           "a group is one the reply lists");
        wxp::fuzz::Require(group.userName.starts_with("@@"), "a group's user name starts with @@");
        wxp::fuzz::Require(group.headImage.ends_with("@crypt_skey"), "the skey ends a head image");
        groups.Add(group);
    }
    wxp::fuzz::Require(groups.Count() <= read.contacts.size(), "at most one contact per group");
    wxp::fuzz::RequireValidNames(groups);
    return 0;
}
