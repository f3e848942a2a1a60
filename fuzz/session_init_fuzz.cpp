// The session initialisation's replies read as InitSession reads them: the credential page
// (with the cookie jar its data ticket comes from) and the webwxinit reply (sync key, own user,
// nickname, head image, chats to refresh).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/json_document.h"
#include "fuzz_support.h"
#include "fuzz_world.h"
#include "wechat/init_replies.h"
#include "wechat/outcome.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using wxp::fuzz::IsValidUtf8;
    using wxp::fuzz::Require;
    FuzzedDataProvider in(data, size);
    const std::string xml = wxp::fuzz::ReplyText(in.ConsumeRandomLengthString(512));
    const std::string jar = in.ConsumeRandomLengthString(256);
    const std::string reply = wxp::fuzz::ReplyText(in.ConsumeRemainingBytesAsString());

    const wxp::wechat::SessionCredentials cred = wxp::wechat::CredentialsFromPage(xml, jar);
    const wxp::wechat::ExchangeResult page = wxp::wechat::JudgeCredentialPage(
        wxp::wechat::ExchangeResult{wxp::wechat::Outcome::Done}, xml, cred);
    Require(page.Ok() == (!cred.Uin.empty() && !cred.Sid.empty() && !cred.Skey.empty() &&
                          !cred.PassTicket.empty()),
            "a page is taken exactly when it holds the four credentials");

    wxp::JsonDocument doc;
    doc.Parse(reply);
    const wxp::wechat::InitReply read = wxp::wechat::ReadInitReply(reply, doc);
    Require(IsValidUtf8(read.syncKey), "the sync key text is valid UTF-8");
    Require(IsValidUtf8(read.nickName), "the nickname is valid UTF-8");
    Require(IsValidUtf8(read.chats), "the chats to refresh are valid UTF-8");
    return 0;
}
