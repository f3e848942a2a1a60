// The contact reply through the real entry points: read in one pass from the raw bytes, then
// sorted into the friend and group lists of a window state. Every contact read is an entry the
// same text, parsed whole, lists by that user name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "data/json_document.h"
#include "fuzz_support.h"
#include "fuzz_world.h"
#include "wechat/contacts.h"

namespace {

bool Listed(const wxp::JsonDocument& doc, const std::string& userName) {
    for (long i = 0; i < doc.Length("MemberList"); ++i) {
        if (doc.GetText("MemberList[" + std::to_string(i) + "].UserName") == userName) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    wxp::fuzz::World& world = wxp::fuzz::FreshWorld();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    wxp::wechat::ContactReply read = wxp::wechat::ReadContactList(bytes);
    wxp::fuzz::Require(read.complete || read.contacts.empty(),
                       "a reply that is not whole yields no contacts");
    wxp::JsonDocument doc;
    if (doc.Parse(wxp::fuzz::ReplyText(bytes))) {
        for (const wxp::domain::Contact& contact : read.contacts)
            wxp::fuzz::Require(Listed(doc, contact.userName), "a contact is one the reply lists");
    }

    const std::size_t contacts = read.contacts.size();
    wxp::wechat::FillContactLists(world.ctx, std::move(read.contacts));
    wxp::fuzz::Require(world.model.friends.Count() + world.model.groups.Count() <= contacts,
                       "at most one row per contact read");
    wxp::fuzz::RequireValidNames(world.model.friends);
    wxp::fuzz::RequireValidNames(world.model.groups);
    return 0;
}
