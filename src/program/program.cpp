#include "program/program.h"

#include "marketing/answer_setup.h"
#include "marketing/auto_reply_control.h"
#include "net/network_settings.h"
#include "program/private_data.h"
#include "runtime/system_tuning.h"
#include "views/history_csv.h"
#include "wechat/login.h"
#include "wechat/login_driver.h"
#include "wechat/sync_loop.h"

namespace wxp::program {

wechat::Endpoints EndpointsOf(const Config& config) {
    return wechat::Endpoints{config.loginHost,      config.qrImageHost,    config.defaultWebHost,
                             config.pushHostPrefix, config.fileHostPrefix, config.allowedDomains};
}

Program::Program(ProgramSetup setup, Clock& clock)
    : setup_(std::move(setup)),
      clock_(clock),
      history_(clock_, &model_.notices),
      workers_(clock_),
      runtime_{clock_, model_, workers_},
      context_{session_, EndpointsOf(setup_.config), runtime_},
      pacer_(setup_.config.pacing) {
    model_.settings.SetBackoffSeconds(setup_.config.pacing.backoffSeconds);
    // A worker may sit in a 30-second exchange; shutdown must not wait for it.
    workers_.AddShutdownHook([this] { session_.Transfers().Abort(); });
    model_.inbox.Listeners().AttachFirst(history_);
    groupBroadcast_.Events().Attach(history_);
    friendBroadcast_.Events().Attach(history_);
    policy_.SetSchedule(marketing::BroadcastList::Group, setup_.config.groupSchedule.Schedule());
    policy_.SetSchedule(marketing::BroadcastList::Friend, setup_.config.friendSchedule.Schedule());
    groupBroadcast_.SetPolicy(&policy_);
    friendBroadcast_.SetPolicy(&policy_);
    // No send goes out before its intent is in the history.
    const auto keepIntent = [this](const marketing::BroadcastSend& send) {
        return history_.KeepBroadcastIntent(send);
    };
    groupBroadcast_.SetIntentKeeper(keepIntent);
    friendBroadcast_.SetIntentKeeper(keepIntent);
}

Program::~Program() {
    if (consoleServer_) consoleServer_->Stop();
    loginWatch_.Stop();
    // The broadcasts and the context are members; no worker may outlive them.
    workers_.Shutdown(std::chrono::steady_clock::time_point::max());
    if (sessionKeeper_) sessionKeeper_->WriteNow();
    sessionKeeper_.reset();
    model_.inbox.Listeners().Detach(history_);
    groupBroadcast_.Events().Detach(history_);
    friendBroadcast_.Events().Detach(history_);
    history_.Close();
}

void Program::Say(const domain::Notice& notice) {
    model_.notices.Publish(notice);
}

void Program::ApplyNetworkSettings() {
    const Config& config = setup_.config;
    net::NetworkSettings settings;
    settings.extraCaFile = config.caFile;
    settings.proxy = config.proxy;
    if (net::SetNetworkSettings(settings)) return;
    // The file names no secret; the user needs to know which one to fix.
    Say(domain::notice::CaFileUnreadable{config.caFile});
    settings.extraCaFile.clear();
    net::SetNetworkSettings(settings);
}

void Program::ApplyCpuAffinity() {
    const std::vector<int>& processors = setup_.config.cpuAffinity;
    if (!setup_.applyCpuAffinity || processors.empty()) return;
    if (runtime::RestrictToProcessors(processors)) return;
    std::string list;
    for (const int p : processors) list += (list.empty() ? "" : ",") + std::to_string(p);
    Say(domain::notice::CpuAffinityRefused{list});
}

void Program::StartMetricsServer() {
    const std::string& address = setup_.config.metricsListen;
    if (address.empty()) return;
    auto server = std::make_unique<MetricsServer>(metrics_, model_, session_, clock_);
    // Alive while the sync worker runs: it runs from the start to the shutdown, through
    // sign-outs and waits for a scan.
    server->SetLiveness([this] {
        return !workers_.ShutdownRequested() && workers_.IsRunning(runtime::ThreadSlot::Sync);
    });
    std::string error;
    MetricsServer::Access access;
    access.token = setup_.config.metricsToken;
    if (!server->Start(address, error, access)) {
        Say(domain::notice::MetricsServerFailed{error});
        return;
    }
    metricsServer_ = std::move(server);
}

void Program::StartConsole() {
    const Config& config = setup_.config;
    if (config.consoleListen.empty()) return;
    auto server = std::make_unique<console::ConsoleServer>(*this);
    console::ConsoleServer::Setup setup{
        config.consoleListen, config.consoleCert, config.consoleKey, setup_.newConsoleCode, {}};
    console::ConsoleServer::Started started;
    std::string error;
    if (!server->Start(setup, started, error)) {
        Say(domain::notice::ConsoleFailed{error});
        return;
    }
    consoleServer_ = std::move(server);
    Say(domain::notice::ConsoleReady{started.url, started.code});
}

void Program::Start() {
    if (started_) return;
    started_ = true;
    ApplyCpuAffinity();
    ApplyNetworkSettings();

    // Before anything in the directory is read: what an interrupted write left is not read
    // as the real file, and nobody else reads what an earlier version left readable.
    TidyDataDir(setup_.dataDir);
    Say(domain::notice::Instructions{});
    if (setup_.startNotice) Say(*setup_.startNotice);
    StartMetricsServer();
    lists_.Open(setup_.dataDir);
    lists_.Load();
    optOuts_.Load();
    // Before the history's writer starts: today's friend sends as the history kept them.
    if (!marketing::RestoreFriendCounts(setup_.dataDir / marketing::kHistoryFileName,
                                        policy_.FriendCounts(), clock_.Now()))
        Say(domain::notice::FriendCountsUnreadable{});
    history_.Open(setup_.dataDir / marketing::kHistoryFileName, setup_.config.historyDays);
    StartConsole();
    if (setup_.config.keepSession) {
        sessionKeeper_ =
            std::make_unique<SessionKeeper>(context_, setup_.dataDir / kSessionFileName);
    } else {
        ForgetKeptSession(setup_.dataDir);
    }
    // Heard after the session keeper: the work after a login finds the login kept.
    loginWatch_.Start();

    // Held from now on, not only once the driver runs: the sync loop must not check a session
    // that does not exist yet while the first QR code is still on its way.
    session_.LoginInProgress = true;
    // The first QR code is fetched on the login worker, right before the driver that waits for
    // its scan, so the caller (a window's thread) never waits for the network.
    workers_.StartThread(runtime::ThreadSlot::Login, [this] {
        const KeptLogin kept = sessionKeeper_ ? sessionKeeper_->TryResume() : KeptLogin::None;
        if (kept == KeptLogin::Resumed || workers_.ShutdownRequested()) return;
        if (kept == KeptLogin::None) wechat::OfferQrCode(context_);
        if (workers_.ShutdownRequested()) return;
        wechat::LoginDriver(context_);
    });
    workers_.StartThread(runtime::ThreadSlot::Sync, [this] { wechat::SyncLoop(context_); });
}

bool Program::Shutdown(std::chrono::milliseconds timeout) {
    if (consoleServer_) consoleServer_->Stop();
    // No login may be acted on while the workers stop.
    loginWatch_.Stop();
    const bool ended = workers_.Shutdown(std::chrono::steady_clock::now() + timeout);
    // Only once nothing changes the session any more; the newest sync key saves news from
    // coming twice after the restart.
    if (ended && sessionKeeper_) sessionKeeper_->WriteNow();
    return ended;
}

void Program::ExportHistoryCsv(const std::filesystem::path& file,
                               std::function<void(bool written)> done) {
    // Read and worded on the history's writer, once what came before is committed.
    history_.WhenCommitted([file, done = std::move(done)](const std::filesystem::path* history) {
        if (history == nullptr) return done(false);
        const auto records = marketing::ReadHistoryFile(*history);
        done(records && views::WriteHistoryCsv(file, views::LinesOf(*records)));
    });
}

void Program::StartAutoReply() {
    marketing::AnswerSetup setup = marketing::ModelAnswerSetup(
        model_, [this](std::string_view msgId) { return history_.WasAnswered(msgId); }, &optOuts_);
    setup.keepIntent = [this](const domain::InboxEntry& entry) {
        return history_.KeepAnswerIntent(entry);
    };
    marketing::StartAutoReply(context_, std::move(setup), &pacer_);
}

void Program::SetPacing(const marketing::PacingSettings& settings) {
    model_.settings.SetBackoffSeconds(settings.backoffSeconds);
    pacer_.SetSettings(settings);
}

void Program::StopAutoReply() {
    marketing::StopAutoReply(context_);
}

void Program::SetGroupBroadcast(bool ticked) {
    groupBroadcast_.SetEnabled(ticked);
}

void Program::SetFriendBroadcast(bool ticked) {
    friendBroadcast_.SetEnabled(ticked);
}

void Program::ResumeBroadcast(marketing::BroadcastList list, std::int64_t rounds) {
    marketing::Broadcast& broadcast = list == marketing::BroadcastList::Group
                                          ? static_cast<marketing::Broadcast&>(groupBroadcast_)
                                          : friendBroadcast_;
    broadcast.SetRoundCount(rounds);
    broadcast.Resume();
}

}  // namespace wxp::program
