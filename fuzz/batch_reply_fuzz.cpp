// The batch contact reply that completes the group list, read as RefreshGroupList reads it:
// one row per well-formed group the account is a member of, named by its topic or else by its
// members, appended once per user name.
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
    const std::string reply = wxp::fuzz::ReplyText(in.ConsumeRemainingBytesAsString());
    wxp::JsonDocument doc;
    doc.Parse(reply);

    const std::vector<wxp::domain::Contact> found =
        wxp::wechat::GroupsFromBatchReply(reply, doc, own, "@crypt_skey");
    wxp::domain::ContactList& groups = world.window.model.groups;
    for (const wxp::domain::Contact& group : found) {
        wxp::fuzz::Require(Listed(doc, group.userName), "a group is one the reply lists");
        wxp::fuzz::Require(group.headImage.ends_with("@crypt_skey"), "the skey ends a head image");
        groups.Add(group);
    }
    wxp::fuzz::Require(groups.Count() <= found.size(), "at most one contact per group");
    wxp::fuzz::RequireValidNames(groups);
    return 0;
}
