#include "program/headless_runner.h"

#include <string>

#include "program/marketing_settings.h"
#include "program/program.h"
#include "program/scan_notifier.h"
#include "program/state_keeper.h"

namespace wxp::program {

// Hears where each broadcast stands, on the broadcast's own thread, and each friend who opts
// out ("optout\t" + name), on the engine's.
class HeadlessRunner::ProgressWatcher final : public marketing::BroadcastListener,
                                              public marketing::OptOutListener {
  public:
    ProgressWatcher(HeadlessPrinter& printer, Clock& clock) : printer_(printer), clock_(clock) {}

    void OnBroadcastProgress(const marketing::BroadcastProgress& progress) override {
        printer_.PrintProgress(progress, clock_.Now());
    }

    void OnOptOut(const marketing::OptOutRecord& record) override {
        printer_.PrintLine("optout\t" + EscapeCell(record.name));
    }

  private:
    HeadlessPrinter& printer_;
    Clock& clock_;
};

HeadlessRunner::HeadlessRunner(Program& program, std::ostream& out)
    : program_(program),
      printer_(
          program.Model(), out, [&session = program.Session()] { return session.Uuid(); },
          program.Settings().qrImageHost, program.DataDir()),
      progress_(std::make_unique<ProgressWatcher>(printer_, program.GetClock())),
      keeper_(std::make_unique<StateKeeper>(
          program, StateKeeperOptions{.restoreSettings = false,
                                      .resumeWork = program.Settings().resumeWork})) {}

HeadlessRunner::~HeadlessRunner() = default;

void HeadlessRunner::RequestStop() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    changed_.notify_all();
}

std::uint64_t HeadlessRunner::LoginsHandled() const {
    return program_.Logins().Handled();
}

bool HeadlessRunner::Run() {
    ApplyMarketingSettings(program_.Settings(), program_.Model());
    for (const auto list : {marketing::BroadcastList::Group, marketing::BroadcastList::Friend})
        program_.BroadcastEventsOf(list).Attach(*progress_);
    program_.OptOuts().Events().Attach(*progress_);
    const Config& config = program_.Settings();
    auto scanNotifier = std::make_unique<ScanNotifier>(
        program_.Model().notices, program_.Session(),
        ScanNotifierOptions{config.onScanNeeded, program_.DataDir()});
    auto afterLogin = std::make_unique<AfterLoginCall>(program_.Logins(),
                                                       [this](std::uint64_t) { AfterLogin(); });
    program_.Start();
    keeper_->Restore();
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopRequested_; });
    }

    afterLogin.reset();
    const bool ended = program_.Shutdown();
    keeper_->Stop();
    scanNotifier.reset();
    for (const auto list : {marketing::BroadcastList::Group, marketing::BroadcastList::Friend})
        program_.BroadcastEventsOf(list).Detach(*progress_);
    program_.OptOuts().Events().Detach(*progress_);
    return ended;
}

void HeadlessRunner::AfterLogin() {
    const Config& config = program_.Settings();
    domain::Model& model = program_.Model();

    for (const std::string& name : TickTargets(config.groupBroadcast, model.groups))
        printer_.PrintLine("target not found (group): " + name);
    for (const std::string& name : TickTargets(config.friendBroadcast, model.friends))
        printer_.PrintLine("target not found (friend): " + name);

    // Work that ran at the last stop goes on where it was; the configured starts below then
    // find its boxes ticked.
    keeper_->AfterLogin();

    // As the user would start them, once a run of the program: a broadcast started at an
    // earlier login has its run going (a sign-out holds it) or has finished its rounds, and is
    // left alone; one the kept state resumed is on already.
    const domain::Running& running = program_.Model().running;
    const auto startOnce = [&](bool configured, domain::Work work, bool& started,
                               void (Program::*start)(bool)) {
        if (!configured || started) return;
        started = true;
        if (!running.IsOn(work)) (program_.*start)(true);
    };
    startOnce(config.groupBroadcast.enabled, domain::Work::GroupBroadcast, groupStarted_,
              &Program::SetGroupBroadcast);
    startOnce(config.friendBroadcast.enabled, domain::Work::FriendBroadcast, friendStarted_,
              &Program::SetFriendBroadcast);
    // Answering that a sign-out held was started again by the keeper; starting it while the
    // engine runs would only start a second pass behind the first.
    if (config.autoReply && !running.IsOn(domain::Work::Answering)) program_.StartAutoReply();
}

}  // namespace wxp::program
