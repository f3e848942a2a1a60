#include "gui/desktop_app.h"

#include <QApplication>
#include <QIcon>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <cstdlib>
#include <iostream>

#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/main_window_layout.h"
#include "gui/marketing_actions.h"
#include "gui/phone_window.h"
#include "gui/progress_line.h"
#include "gui/screen_fit.h"
#include "gui/translations.h"
#include "gui/tray.h"
#include "marketing/history_stats.h"
#include "program/demo.h"
#include "program/login_watch.h"
#include "program/scan_notifier.h"
#include "program/state_keeper.h"
#include "program/stop_signals.h"

namespace wxp::gui {

namespace {

constexpr std::int64_t kEarlierLogSpanMs = 24LL * 60 * 60 * 1000;
constexpr std::size_t kEarlierLogRows = 1000;

std::int64_t ToMs(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

}  // namespace

// What the window borrows from the program for its lifetime.
struct DesktopApp::Parts {
    Parts(program::Program& program, Dialogs* given)
        : actions(program.Lists()), dialogs(given ? given : &qtDialogs) {}
    ListCommandActions actions;
    QtDialogs qtDialogs;
    Dialogs* dialogs;
};

DesktopApp::DesktopApp(program::ProgramSetup setup, DesktopOptions options, Clock& clock)
    : program_(std::make_unique<program::Program>(std::move(setup), clock)),
      parts_(std::make_unique<Parts>(*program_, options.dialogs)) {
    program::Program& program = *program_;
    MainWindowHooks hooks;
    hooks.startAutoReply = [&program] { program.StartAutoReply(); };
    hooks.stopAutoReply = [&program] { program.StopAutoReply(); };
    hooks.groupBroadcastClicked = [&program](bool ticked) { program.SetGroupBroadcast(ticked); };
    hooks.friendBroadcastClicked = [&program](bool ticked) { program.SetFriendBroadcast(ticked); };
    hooks.exportHistory = [&program](const std::string& file,
                                     std::function<void(bool written)> done) {
        program.ExportHistoryCsv(file, std::move(done));
    };
    // A connection of its own per read, on the pool thread: the writer never waits for it.
    hooks.readStatistics = [file = program.DataDir() / marketing::kHistoryFileName, &clock] {
        return marketing::ReadHistoryStats(file, clock.Now());
    };
    // The last day of the history, up to the rows a glance takes in; only rows from before this
    // start, so that none of this run's is shown twice.
    hooks.readEarlierLog = [file = program.DataDir() / marketing::kHistoryFileName,
                            startMs = ToMs(clock.Now())] {
        return marketing::ReadHistoryEvents(file, startMs - kEarlierLogSpanMs, startMs,
                                            kEarlierLogRows);
    };
    hooks.pacing = [&program] { return program.Pacing().Settings(); };
    hooks.setPacing = [&program](const marketing::PacingSettings& settings) {
        program.SetPacing(settings);
    };
    hooks.schedule = [&program](marketing::BroadcastList list) {
        return program.Policy().Schedule(list);
    };
    hooks.setSchedule = [&program](marketing::BroadcastList list,
                                   const std::optional<marketing::BroadcastSchedule>& schedule) {
        program.Policy().SetSchedule(list, schedule);
    };
    MainWindowOptions windowOptions;
    windowOptions.appTitle = QString::fromStdString(program.Settings().appTitle);
    windowOptions.trayAvailable = options.trayAvailable;
    windowOptions.clock = &clock;
    windowOptions.optOuts = &program.OptOuts();
    state_ = std::make_unique<views::WindowState>(program.Model());
    window_ = std::make_unique<MainWindow>(*state_, parts_->actions, *parts_->dialogs,
                                           std::move(hooks), windowOptions);
    for (const auto list : {marketing::BroadcastList::Group, marketing::BroadcastList::Friend})
        program.BroadcastEventsOf(list).Attach(window_->Progress(list));
    if (options.demo != nullptr) phone_ = std::make_unique<PhoneWindow>(options.demo->Service());

    const program::Config& config = program.Settings();
    keeper_ = std::make_unique<program::StateKeeper>(
        program,
        program::StateKeeperOptions{.restoreSettings = true, .resumeWork = config.resumeWork});
    // Called on a worker inside a notification: the message goes to the window's thread.
    QPointer<MainWindow> shown = window_.get();
    const QString title = QString::fromStdString(config.appTitle);
    scan_ = std::make_unique<program::ScanNotifier>(
        program.Model().notices, program.Session(),
        program::ScanNotifierOptions{config.onScanNeeded, program.DataDir()}, [shown, title] {
            QMetaObject::invokeMethod(
                shown,
                [shown, title] {
                    if (shown) shown->Tray().Notify(title, QStringLiteral("需要重新登录"));
                },
                Qt::QueuedConnection);
        });
}

DesktopApp::~DesktopApp() {
    // The windows observe the program's state; they go before the program stops and is freed.
    afterLogin_.reset();
    scan_.reset();
    phone_.reset();
    for (const auto list : {marketing::BroadcastList::Group, marketing::BroadcastList::Friend})
        program_->BroadcastEventsOf(list).Detach(window_->Progress(list));
    window_.reset();
    program_->Shutdown();
    keeper_->Stop();
}

void DesktopApp::Start() {
    window_->show();
    if (phone_) {
        // Beside the main window when the screen has room, so that both are seen at once;
        // never off the screen, where 退出登录 and 申请加好友 would be out of reach.
        QRect main = window_->frameGeometry();
        const QScreen* screen = window_->screen();
        const QRect available = screen != nullptr ? screen->availableGeometry() : main;
        // The frames are only known once the window manager has put them on; until then a
        // common frame is assumed, so that the two never overlap by a frame's width.
        QMargins frame(0, 0, 0, 0);
        if (main == window_->geometry()) {
            frame = QMargins(6, 32, 6, 6);
            main = main.marginsAdded(frame);
        }
        const QSize frameExtra(frame.left() + frame.right(), frame.top() + frame.bottom());
        const QSize phone = phone_->size().expandedTo(phone_->minimumSizeHint()) + frameExtra;
        const SideBySide placed = PlaceSideBySide(
            available, main, phone, phone_->minimumSizeHint().width() + frameExtra.width());
        if (placed.main != main.topLeft()) window_->move(placed.main.x(), window_->pos().y());
        phone_->resize(placed.phone.size() - frameExtra);
        phone_->move(placed.phone.topLeft());
        phone_->show();
    }
    // On the program's after-login thread: the window's thread never waits for a login.
    afterLogin_ = std::make_unique<program::AfterLoginCall>(
        program_->Logins(), [this](std::uint64_t) { keeper_->AfterLogin(); });
    program_->Start();
    keeper_->Restore();
}

bool DesktopApp::Shutdown(std::chrono::milliseconds timeout) {
    // No login may be acted on while the workers stop.
    afterLogin_.reset();
    const bool ended = program_->Shutdown(timeout);
    // Written even when a worker hangs: the positions are as far as they got.
    keeper_->Stop();
    return ended;
}

int RunDesktop(int argc, char** argv, program::ProgramSetup setup, program::Demo* demo) {
    program::StopSignalPipe stopSignals;
    QApplication application(argc, argv);
    InstallQtTranslations(application, QtLanguageOfEnvironment());
    // Every window, the phone's and the dialogs too, draws emoji in colour.
    SetApplicationFace();
    KeepWindowsOnScreen(application);
    application.setWindowIcon(QIcon::fromTheme(QStringLiteral("wxpilot")));
    // The phone window may be the last one visible while the main window sits in the tray;
    // only the main window's close or the tray's "关闭" ends the program.
    application.setQuitOnLastWindowClosed(false);
    DesktopOptions options;
    options.demo = demo;
    auto app = std::make_unique<DesktopApp>(std::move(setup), options);
    // Ctrl-C and SIGTERM end the program once the event loop runs, as the window's "关闭" does
    // but without its question (nobody is there to answer it), never by the default handling
    // that ends the process under its workers.
    std::unique_ptr<QSocketNotifier> stopNotifier;
    if (stopSignals.ReadFd() >= 0) {
        stopNotifier =
            std::make_unique<QSocketNotifier>(stopSignals.ReadFd(), QSocketNotifier::Read);
        QObject::connect(stopNotifier.get(), &QSocketNotifier::activated, [&stopSignals, &app] {
            stopSignals.Drain();
            app->Window().CloseNow();
        });
    }
    app->Start();
    const int code = application.exec();
    if (!app->Shutdown()) {
        // A worker ignored the stop; its objects must not be destroyed under it.
        std::cerr << "wxpilot: a worker did not stop in time\n";
        std::_Exit(code);
    }
    app.reset();
    return code;
}

}  // namespace wxp::gui
