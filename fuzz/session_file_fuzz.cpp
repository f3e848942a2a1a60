// The kept session's reader: any bytes give a session or a reason, never a throw; a session it
// gives is written and read back unchanged.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/atomic_file.h"
#include "fuzz_support.h"
#include "wechat/session_file.h"

namespace {

using wxp::fuzz::Require;
using wxp::wechat::SavedSession;

bool Same(const SavedSession& a, const SavedSession& b) {
    const auto& x = a.credentials;
    const auto& y = b.credentials;
    return a.cookies == b.cookies && a.redirectUrl == b.redirectUrl && a.webHost == b.webHost &&
           a.pushHost == b.pushHost && a.ownUserName == b.ownUserName && a.syncKey == b.syncKey &&
           a.savedAt == b.savedAt && x.Uin == y.Uin && x.Sid == y.Sid && x.Skey == y.Skey &&
           x.PassTicket == y.PassTicket && x.DataTicket == y.DataTicket;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string problem;
    const auto read = wxp::wechat::ParseSessionText(text, &problem);
    Require(read.has_value() == problem.empty(), "a session or a reason, not both");
    if (!read) return 0;
    Require(read->Usable(), "only a usable session is given");

    // Valid UTF-8 in every member (the parser gives nothing else), so the write keeps each byte.
    static const std::string path = "/tmp/wxp_fuzz_session_" + std::to_string(::getpid());
    Require(wxp::wechat::WriteSessionFile(path, *read), "the session is written");
    const auto again = wxp::wechat::ReadSessionFile(path, &problem);
    Require(again.has_value() && Same(*read, *again), "what is written reads back unchanged");
    return 0;
}
