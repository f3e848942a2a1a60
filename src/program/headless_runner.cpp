#include "program/headless_runner.h"

#include <string>

#include "program/marketing_settings.h"
#include "program/program.h"
#include "program/scan_notifier.h"
#include "program/state_keeper.h"
#include "state/window_state.h"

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
          out, [&session = program.Session()] { return session.Uuid(); },
          program.Settings().qrImageHost, program.DataDir()),
      progress_(std::make_unique<ProgressWatcher>(printer_, program.GetClock())),
      keeper_(std::make_unique<StateKeeper>(
          program, StateKeeperOptions{.restoreSettings = false,
                                      .resumeWork = program.Settings().resumeWork})) {
    printer_.WatchEventLog(program.Window().eventLog);
}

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
    state::WindowState& window = program_.Window();
    ApplyMarketingSettings(program_.Settings(), window);
    window.observers.Attach(printer_);
    for (const auto list : {marketing::BroadcastList::Group, marketing::BroadcastList::Friend})
        program_.BroadcastEventsOf(list).Attach(*progress_);
    program_.OptOuts().Events().Attach(*progress_);
    const Config& config = program_.Settings();
    auto scanNotifier = std::make_unique<ScanNotifier>(
        window.notices, program_.Session(),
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
    window.observers.Detach(printer_);
    return ended;
}

void HeadlessRunner::AfterLogin() {
    const Config& config = program_.Settings();
    state::WindowState& window = program_.Window();

    for (const std::string& name : TickTargets(config.groupBroadcast, window.model.groups))
        printer_.PrintLine("target not found (group): " + name);
    for (const std::string& name : TickTargets(config.friendBroadcast, window.model.friends))
        printer_.PrintLine("target not found (friend): " + name);

    // Work that ran at the last stop goes on where it was; the configured starts below then
    // find its boxes ticked.
    keeper_->AfterLogin();

    // As the user would click them. A box still ticked from an earlier login has its run going
    // (or finished its rounds) and is left alone.
    if (config.groupBroadcast.enabled && !window.groupBroadcastOn.Get())
        program_.SetGroupBroadcast(true);
    if (config.friendBroadcast.enabled && !window.friendBroadcastOn.Get())
        program_.SetFriendBroadcast(true);
    // Answering that a sign-out held was started again by the keeper; starting it while the
    // engine runs would only start a second pass behind the first.
    if (config.autoReply && !window.model.running.IsOn(domain::Work::Answering))
        program_.StartAutoReply();
}

}  // namespace wxp::program
