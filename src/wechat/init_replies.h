#pragma once
// Reading the session initialisation's replies, apart from the exchanges: the credential page
// and the webwxinit reply, as plain values.

#include <string>
#include <string_view>

#include "data/json_document.h"
#include "wechat/outcome.h"
#include "wechat/web_session.h"

namespace wxp::wechat {

// The credentials of a credential page; the data ticket comes from the session's cookie text
// `cookieJar` after the page's cookies were merged.
SessionCredentials CredentialsFromPage(std::string_view xml, std::string_view cookieJar);

// The credential page's outcome, given that of its exchange (`result`) and what it yielded
// (`cred`): a page without all four credentials is the service's refusal when its <ret> says
// so, else a broken reply.
ExchangeResult JudgeCredentialPage(ExchangeResult result, std::string_view xml,
                                   const SessionCredentials& cred);

struct InitReply {
    std::string syncKey;  // SyncKeyText's form; empty: no usable session
    std::string ownUserName;
    std::string nickName;       // cleaned; empty: a broken reply
    std::string headImagePath;  // as given, not yet checked
    std::string chats;          // ChatsToRefresh's form
};

// A webwxinit reply (`doc` is the parsed `reply`).
InitReply ReadInitReply(std::string_view reply, const JsonDocument& doc);

}  // namespace wxp::wechat
