// The session initialisation's replies: the credential XML and the webwxinit reply (sync key,
// own user, nickname, chats to refresh). InitSession makes three exchanges in one function, so
// this reads the replies with the same helpers and markers it uses.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/encoding.h"
#include "data/json_document.h"
#include "data/text.h"
#include "fuzz_support.h"
#include "net/cookie_jar.h"
#include "wechat/action_support.h"

namespace {

using wxp::fuzz::IsValidUtf8;
using wxp::fuzz::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string xml = wxp::Utf8BytesToLocal(in.ConsumeRandomLengthString(512));
    const std::string jar = in.ConsumeRandomLengthString(256);
    const std::string reply = wxp::Utf8BytesToLocal(in.ConsumeRemainingBytesAsString());

    wxp::ExtractBetween(xml, "<wxuin>", "</wxuin>");
    wxp::ExtractBetween(xml, "<wxsid>", "</wxsid>");
    wxp::ExtractBetween(xml, "<skey>", "</skey>");
    wxp::ExtractBetween(xml, "<pass_ticket>", "</pass_ticket>");
    wxp::net::ReadCookie(jar, "webwx_data_ticket");

    wxp::JsonDocument doc;
    doc.Parse(reply);
    const std::string syncKey = wxp::wechat::detail::SyncKeyText(doc);
    Require(IsValidUtf8(syncKey), "the sync key text is valid UTF-8");

    const std::string user = wxp::ExtractBetween(reply, "User\": {", "}");
    wxp::ExtractBetween(user, "HeadImgUrl\": \"", "\"");
    wxp::ExtractBetween(user, "UserName\": \"", "\"");
    const std::string nick = wxp::ReplaceAll(wxp::ExtractBetween(user, "NickName\": \"", "\""),
                                             "<span class=\\", "[图标].");
    Require(IsValidUtf8(nick), "the nickname is valid UTF-8");
    const std::string chats = wxp::wechat::detail::PrependNamedGroups(
        reply, wxp::ExtractBetween(reply, "filehelper,", ",\""));
    Require(IsValidUtf8(chats), "the chats to refresh are valid UTF-8");
    return 0;
}
