#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "data/broken_pipes.h"
#include "program/config.h"
#include "program/demo.h"
#include "program/headless_runner.h"
#include "program/options.h"
#include "program/program.h"
#include "program/store_commands.h"

#ifdef WXP_WITH_GUI
#include "gui/desktop_app.h"
#endif

namespace {

using namespace wxp::program;

constexpr const char* kConfigFileName = "wxpilot.ini";
// Exit code of a headless run whose workers did not all end within the shutdown deadline.
constexpr int kExitWorkersStuck = 3;

// Runs until Ctrl-C or SIGTERM. The two signals are blocked in every thread (the workers
// inherit the mask) and taken by one waiting thread, so no handler runs inside a worker.
// In the demo the simulated phone plays its script beside the program.
int RunHeadless(ProgramSetup setup, Demo* demo = nullptr) {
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
    if (demo != nullptr) {
        demo->StartScript(wxp::SystemClock(),
                          [&runner](std::string_view line) { runner.PrintLine(line); });
    }
    const bool ended = runner.Run();
    signalWaiter.join();
    if (demo != nullptr) demo->StopScript();
    if (!ended) {
        // A worker ignored the stop; its objects must not be destroyed under it.
        std::cout.flush();
        std::cerr << "wxpilot: a worker did not stop in time\n";
        std::_Exit(kExitWorkersStuck);
    }
    return 0;
}

#ifdef WXP_WITH_GUI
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
    wxp::IgnoreBrokenPipes();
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

    // The demo's service and data directory stand in for the real ones; the user's store and
    // endpoints are left alone.
    std::unique_ptr<Demo> demo;
    ProgramSetup setup{std::move(config.config), dataDir.dir};
    if (options.demo) {
        demo = std::make_unique<Demo>(dataDir.dir);
        if (const std::string problem = demo->Prepare(); !problem.empty()) {
            std::cerr << "wxpilot: demo: " << problem << "\n";
            return 1;
        }
        setup = demo->Setup(std::move(setup.config));
        std::cerr << "wxpilot: demo mode against the simulated service; data in "
                  << demo->Dir().string() << "\n";
    }
    bool headless = options.headless;
#ifdef WXP_WITH_GUI
    if (!headless && !DisplayAvailable()) {
        std::cerr << "wxpilot: no display found; running headless (use --headless to say so)\n";
        headless = true;
    }
    if (!headless) return wxp::gui::RunDesktop(argc, argv, std::move(setup), demo.get());
#else
    if (!headless) std::cerr << "wxpilot: this build has no window; running headless\n";
#endif
    // Nobody is there to press the start button: the demo answers by itself.
    if (demo) setup.config.autoReply = true;
    return RunHeadless(std::move(setup), demo.get());
}
