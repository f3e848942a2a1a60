#include "wechat/sync_loop.h"

#include <chrono>
#include <string>
#include <vector>

#include "data/encoding.h"
#include "data/random.h"
#include "data/text.h"
#include "net/http_request.h"
#include "runtime/system_tuning.h"
#include "wechat/action_support.h"
#include "wechat/contacts.h"
#include "wechat/event_log.h"
#include "wechat/login.h"
#include "wechat/login_driver.h"
#include "wechat/message_sync.h"
#include "wechat/outcome.h"
#include "wechat/request_builder.h"
#include "wechat/sign_out.h"

namespace wxp::wechat {

namespace {

// A sign-out answer is believed only when it holds through this many repeats: the service
// gives a stray 1100/1101 now and then on a healthy session.
constexpr int kSignOutRepeats = 10;
// How often a contact list that could not be loaded at the login is asked for again.
constexpr std::chrono::seconds kContactRetryInterval{60};

using TimePoint = std::chrono::system_clock::time_point;

// The service's notes list all three as signed out: logged out on the phone or not recognised
// (1100), ended elsewhere or expired (1101), not recognised at all (1102).
bool IsSignOutCode(long retcode) {
    return retcode >= 1100 && retcode <= 1102;
}

// A quoted number after `name` in the reply; 0 when absent or not a number.
long QuotedNumber(std::string_view reply, std::string_view name) {
    const std::string text = ExtractBetween(reply, std::string(name) + "\"", "\"");
    if (text.empty() || text.size() > 9) return 0;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Asks for a contact list that the login could not load, once per kContactRetryInterval, until
// it is in; `due` is when the next try is due (the epoch while nothing is pending).
void RetryContactsWhenDue(WeChatContext& ctx, TimePoint& due) {
    WebSession& session = ctx.session;
    if (!session.ContactsPending || ctx.SessionEnded()) {
        due = TimePoint{};
        return;
    }
    const TimePoint now = ctx.GetClock().Now();
    if (due == TimePoint{}) {
        due = now + kContactRetryInterval;
        return;
    }
    if (now < due) return;
    if (LoadContactLists(ctx, 1)) {
        session.ContactsPending = false;
        AnnounceLoginCompleted(ctx, false);
        due = TimePoint{};
    } else {
        due = ctx.GetClock().Now() + kContactRetryInterval;
    }
}

}  // namespace

void SyncLoop(WeChatContext& ctx) {
    WebSession& session = ctx.session;
    runtime::Workers& workers = ctx.Workers();
    TimePoint contactsDue{};

    while (workers.PumpWait(500)) {
        if (session.LoginInProgress) {
            contactsDue = TimePoint{};
            continue;
        }
        RetryContactsWhenDue(ctx, contactsDue);
        if (workers.ShutdownRequested()) return;

        const int result = SyncCheck(ctx);
        if (workers.ShutdownRequested()) return;

        // On a sign-out this sync is made with the session that has just ended; whatever it
        // gives, the sign-out handling follows.
        if (result > 0 && TakeNews(ctx) == 1) RefreshGroupList(ctx);
        // Selector 7 (the phone entered or left a chat) is news like any other. Running a login
        // driver on it would poll the used QR code of a working session and throw the session
        // away, leaving the account unanswered until the user scans again.
        if (result == kSyncCheckSignedOut && !workers.ShutdownRequested()) HandleSignOut(ctx);
    }
}

int TakeNews(WeChatContext& ctx) {
    return SyncMessages(ctx, [&ctx](std::vector<IncomingMessage>& batch) {
        AppendReceivedEvents(ctx, batch);
        return true;
    });
}

int SyncCheck(WeChatContext& ctx) {
    WebSession& session = ctx.session;
    runtime::TrimWorkingSet();

    const std::string deviceId = detail::NewDeviceId();
    const long n = std::stol("2" + RandomDigits(5));

    // Every repeat asks with one login's credentials and the same key.
    const RequestBuilder build(ctx);
    const std::string syncKey = session.SyncKeyText();

    net::HttpRequest request(ctx.session.Transfers());
    long retcode = 0;
    long selector = 0;
    for (int attempt = 0; attempt <= kSignOutRepeats; ++attempt) {
        const auto sent = ctx.GetClock().Now();
        session.Events().ForEach([sent](SessionListener& l) { l.OnSyncCheckSent(sent); });
        SendWire(request, build.SyncCheck(syncKey, deviceId, n));
        const bool answered = NoteExchange(ctx, JudgeTransport(request)).Ok();
        const auto now = ctx.GetClock().Now();
        session.Events().ForEach([now, answered](SessionListener& l) {
            if (answered) {
                l.OnSyncCheck(now);
            } else {
                l.OnSyncCheckFailed(now);
            }
        });
        session.CookieJar().Merge(request.ResponseCookies());
        const std::string reply = ReplaceInvalidUtf8(request.ResponseBody());

        selector = QuotedNumber(reply, "selector:");
        retcode = QuotedNumber(reply, "retcode:");
        if (!IsSignOutCode(retcode) || ctx.Workers().ShutdownRequested()) break;
    }

    if (IsSignOutCode(retcode)) return kSyncCheckSignedOut;
    return selector > 0 ? static_cast<int>(selector) : 0;
}

}  // namespace wxp::wechat
