#include "launch.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "data/atomic_file.h"
#include "program/config.h"
#include "program/headless_runner.h"
#include "program/private_data.h"
#include "program/store_commands.h"

namespace wxp::launch {

namespace {

using namespace program;

constexpr const char* kConfigFileName = "wxpilot.ini";
constexpr const char* kDesktopProgramName = "wxpilot-desktop";
// Exit code of a configuration file that cannot be used, as for a bad command line.
constexpr int kExitConfigRefused = 2;
// Exit code of a headless run whose workers did not all end within the shutdown deadline.
constexpr int kExitWorkersStuck = 3;

bool DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

}  // namespace

CommandLine ReadCommandLine(int argc, char** argv) {
    CommandLine command;
    const OptionsParse parse = ParseOptions(argc, argv);
    if (!parse.Ok()) {
        std::cerr << "wxpilot: " << parse.error << "\n" << UsageText();
        command.exitCode = 2;
        return command;
    }
    command.options = parse.options;
    if (command.options.showHelp) {
        std::cout << UsageText();
        command.exitCode = 0;
        return command;
    }
    if (command.options.showVersion) {
        std::cout << "wxpilot " << WXP_VERSION << "\n";
        command.exitCode = 0;
        return command;
    }
    const DataDirChoice dataDir = ChooseDataDir(CurrentDataDirInputs(command.options));
    if (dataDir.dir.empty()) {
        std::cerr << "wxpilot: " << dataDir.error << "\n";
        command.exitCode = 1;
        return command;
    }
    command.dataDir = dataDir.dir;
    if (!dataDir.notice.empty()) std::cerr << "wxpilot: " << dataDir.notice << "\n";
    // Whoever may write there could replace the store, the configuration or the session.
    const PrivacyCheck privacy = CheckDataDirPrivate(command.dataDir);
    if (!privacy.refusal.empty()) {
        std::cerr << "wxpilot: "
                  << (command.options.dataDir.empty() ? "the data directory" : "--data-dir")
                  << " is not private: " << privacy.refusal << "\n";
        command.exitCode = 1;
        return command;
    }
    if (!privacy.warning.empty()) std::cerr << "wxpilot: warning: " << privacy.warning << "\n";
    if (command.options.storeCommand != Options::StoreCommand::None)
        command.exitCode = RunStoreCommand(command.options, command.dataDir,
                                           {std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1});
    return command;
}

std::unique_ptr<DataDirLock> LockDataDir(const CommandLine& command) {
    const std::filesystem::path dir =
        command.options.demo ? command.dataDir / kDemoDirName : command.dataDir;
    MakeDirectories(dir.string(), 0700);
    auto lock = std::make_unique<DataDirLock>(dir);
    if (lock->Held()) return lock;
    if (lock->Error().empty()) {
        std::cerr << "wxpilot: " << AnotherProgramLine(lock->Holder()) << "\n";
    } else {
        std::cerr << "wxpilot: " << lock->Error() << "\n";
    }
    return lock;
}

bool WantsWindow(const Options& options) {
    if (options.headless) return false;
    if (DisplayAvailable()) return true;
    std::cerr << "wxpilot: no display found; running headless (use --headless to say so)\n";
    return false;
}

Preparation Prepare(const CommandLine& command) {
    const Options& options = command.options;
    const std::filesystem::path configFile = options.configFile.empty()
                                                 ? command.dataDir / kConfigFileName
                                                 : std::filesystem::path(options.configFile);
    // The configuration names a program to run: nobody else may have written it.
    if (const PrivacyCheck privacy = CheckConfigFilePrivate(configFile); !privacy.refusal.empty()) {
        std::cerr << "wxpilot: the configuration is not private: " << privacy.refusal << "\n";
        return Preparation{std::nullopt, 1};
    }
    ConfigLoad config = LoadConfig(
        configFile, options.configFile.empty() ? ConfigSource::DataDir : ConfigSource::Named);
    if (!config.refusal.empty()) {
        std::cerr << "wxpilot: the configuration cannot be used: " << config.refusal << "\n";
        return Preparation{std::nullopt, kExitConfigRefused};
    }
    for (const std::string& problem : config.diagnostics) std::cerr << problem << "\n";

    // The demo's service and data directory stand in for the real ones; the user's store and
    // endpoints are left alone.
    Prepared prepared{ProgramSetup{std::move(config.config), command.dataDir}, nullptr};
    if (options.demo) {
        prepared.demo = std::make_unique<Demo>(command.dataDir);
        if (const std::string problem = prepared.demo->Prepare(); !problem.empty()) {
            std::cerr << "wxpilot: demo: " << problem << "\n";
            return Preparation{std::nullopt, 1};
        }
        prepared.setup = prepared.demo->Setup(std::move(prepared.setup.config));
        std::cerr << "wxpilot: demo mode against the simulated service; data in "
                  << prepared.demo->Dir().string() << "\n";
    }
    if (!options.console.empty()) prepared.setup.config.consoleListen = options.console;
    prepared.setup.newConsoleCode = options.newConsoleCode;
    return Preparation{std::move(prepared), 0};
}

// The two stop signals are blocked in every thread (the workers inherit the mask) and taken by
// one waiting thread, so no handler runs inside a worker. In the demo the simulated phone plays
// its script beside the program.
int RunHeadless(Prepared prepared) {
    Demo* demo = prepared.demo.get();
    // Nobody is there to press the start button: the demo answers by itself.
    if (demo != nullptr) prepared.setup.config.autoReply = true;

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    Program program(std::move(prepared.setup));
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

void EnsureRuntimeDir(const std::filesystem::path& dataDir) {
    const char* given = std::getenv("XDG_RUNTIME_DIR");
    if (given != nullptr && *given != '\0') return;
    namespace fs = std::filesystem;
    const fs::path dir = dataDir / "runtime";
    std::error_code error;
    fs::create_directories(dir, error);
    if (error || fs::is_symlink(dir, error) || !fs::is_directory(dir, error)) return;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, error);
    if (!error) ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}

std::filesystem::path FindDesktopProgram(const std::filesystem::path& selfDir,
                                         const std::filesystem::path& installedRelativeDir) {
    for (const std::filesystem::path& dir : {selfDir, selfDir / installedRelativeDir}) {
        const std::filesystem::path candidate = (dir / kDesktopProgramName).lexically_normal();
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

std::string ExecDesktop(const std::filesystem::path& desktop, int argc, char** argv,
                        const CommandLine& command) {
    std::vector<std::string> added;
    if (command.options.dataDir.empty()) added.push_back("--data-dir=" + command.dataDir.string());
    std::vector<char*> args(argv, argv + argc);
    for (std::string& arg : added) args.push_back(arg.data());
    args.push_back(nullptr);
    // Whatever this process wrote so far must come before the desktop's own output.
    std::cout.flush();
    ::execv(desktop.c_str(), args.data());
    return "cannot start " + desktop.string() + ": " + std::strerror(errno);
}

}  // namespace wxp::launch
