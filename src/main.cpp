#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "program/config.h"
#include "program/headless_runner.h"
#include "program/options.h"
#include "program/program.h"
#include "program/store_commands.h"

#ifdef WXP_WITH_GUI
#include <QApplication>

#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/marketing_actions.h"
#endif

namespace {

using namespace wxp::program;

constexpr const char* kConfigFileName = "wxpilot.ini";
// Exit code of a headless run whose workers did not all end within the shutdown deadline.
constexpr int kExitWorkersStuck = 3;

// Runs until Ctrl-C or SIGTERM. The two signals are blocked in every thread (the workers
// inherit the mask) and taken by one waiting thread, so no handler runs inside a worker.
int RunHeadless(ProgramSetup setup) {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    Program program(std::move(setup));
    HeadlessRunner runner(program, std::cout);
    std::thread signalWaiter([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        runner.RequestStop();
    });
    const bool ended = runner.Run();
    signalWaiter.join();
    if (!ended) {
        // A worker ignored the stop; its objects must not be destroyed under it.
        std::cout.flush();
        std::cerr << "wxpilot: a worker did not stop in time\n";
        std::_Exit(kExitWorkersStuck);
    }
    return 0;
}

#ifdef WXP_WITH_GUI
// The desktop program: the window over the program's state. Closing the window (or "关闭" in
// the tray menu) ends the event loop; the workers are then stopped within the deadline.
int RunWindow(ProgramSetup setup, int argc, char** argv) {
    QApplication application(argc, argv);
    const QString title = QString::fromStdString(setup.config.appTitle);
    Program program(std::move(setup));
    wxp::gui::StoreMarketingActions store(program.Store(), program.Window());
    wxp::gui::QtDialogs dialogs;
    wxp::gui::MainWindowHooks hooks;
    hooks.startAutoReply = [&program] { program.StartAutoReply(); };
    hooks.stopAutoReply = [&program] { program.StopAutoReply(); };
    hooks.groupBroadcastClicked = [&program](bool ticked) { program.SetGroupBroadcast(ticked); };
    hooks.friendBroadcastClicked = [&program](bool ticked) { program.SetFriendBroadcast(ticked); };
    wxp::gui::MainWindowOptions options;
    options.appTitle = title;
    wxp::gui::MainWindow window(program.Window(), store, dialogs, std::move(hooks), options);
    window.show();
    program.Start();
    const int code = application.exec();
    if (!program.Shutdown()) {
        std::cerr << "wxpilot: a worker did not stop in time\n";
        std::_Exit(code);
    }
    return code;
}

// Whether a window can be shown at all; without a display the program runs headless.
bool DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    const OptionsParse parse = ParseOptions(argc, argv);
    if (!parse.Ok()) {
        std::cerr << "wxpilot: " << parse.error << "\n" << UsageText();
        return 2;
    }
    const Options& options = parse.options;
    if (options.showHelp) {
        std::cout << UsageText();
        return 0;
    }
    if (options.showVersion) {
        std::cout << "wxpilot " << WXP_VERSION << "\n";
        return 0;
    }

    const DataDirChoice dataDir = ChooseDataDir(CurrentDataDirInputs(options));
    if (dataDir.dir.empty()) {
        std::cerr << "wxpilot: " << dataDir.error << "\n";
        return 1;
    }
    if (options.storeCommand != Options::StoreCommand::None)
        return RunStoreCommand(options, dataDir.dir, std::cout, std::cerr);

    const std::filesystem::path configFile = options.configFile.empty()
                                                 ? dataDir.dir / kConfigFileName
                                                 : std::filesystem::path(options.configFile);
    ConfigLoad config = LoadConfig(configFile);
    for (const std::string& problem : config.diagnostics) std::cerr << problem << "\n";
    if (!options.configFile.empty() && !config.fileFound)
        std::cerr << "wxpilot: " << configFile.string() << " not found; using the defaults\n";

    if (options.demo) {
        std::cerr << "wxpilot: the demo mode is not part of this build yet\n";
        return 2;
    }
    ProgramSetup setup{std::move(config.config), dataDir.dir};
    if (options.headless) return RunHeadless(std::move(setup));
#ifdef WXP_WITH_GUI
    if (DisplayAvailable()) return RunWindow(std::move(setup), argc, argv);
    std::cerr << "wxpilot: no display found; running headless (use --headless to say so)\n";
#else
    std::cerr << "wxpilot: this build has no window; running headless\n";
#endif
    return RunHeadless(std::move(setup));
}
