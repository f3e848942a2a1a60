#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "program/data_dir_lock.h"
#include "program/demo.h"
#include "program/options.h"
#include "program/program.h"

// The start of both executables: `wxpilot` (no Qt: headless, store commands, the headless demo)
// and `wxpilot-desktop` (the window). Each main strings these steps together, so the two read
// the command line, the configuration and the demo the same way.
namespace wxp::launch {

// The command line read. When `exitCode` is set the process ends with it: help, version, bad
// options, no usable data directory (or one that is not private), or a store command that has
// run.
struct CommandLine {
    std::optional<int> exitCode;
    program::Options options;
    std::filesystem::path dataDir;  // chosen and created
};
CommandLine ReadCommandLine(int argc, char** argv);

// The lock of the data directory this run uses (the demo's own in the demo), for as long as it
// runs. When it is not held the reason is said on standard error ("另一个 wxpilot 正在使用此数据
// 目录：进程 <pid>") and the process should end.
std::unique_ptr<program::DataDirLock> LockDataDir(const CommandLine& command);

// Whether a window is wanted: no --headless and a display to show it on. Says on standard error
// when the only thing missing is the display.
bool WantsWindow(const program::Options& options);

// The configuration read (its problems said on standard error) and, in the demo, the simulated
// service started with the demo's own data directory. None, with the process's exit code, when
// the configuration cannot be used (2 when it cannot be read, or was named and is missing; 1
// when others could change it) or the demo could not start (1); the reason is said on
// standard error.
struct Prepared {
    program::ProgramSetup setup;
    std::unique_ptr<program::Demo> demo;
};
struct Preparation {
    std::optional<Prepared> prepared;
    int exitCode = 0;
};
Preparation Prepare(const CommandLine& command);

// Runs without a window until Ctrl-C or SIGTERM; the process's exit code. Ends the process
// itself when a worker does not stop in time.
int RunHeadless(Prepared prepared);

// Qt keeps its per-session files in $XDG_RUNTIME_DIR and warns on standard error when the
// session has none (a bare X server, su, a container), a warning nobody can act on. Then this
// points it at `<data dir>/runtime`, created 0700: private to this user without a shared
// directory to race for. Left to Qt when that folder cannot be made.
void EnsureRuntimeDir(const std::filesystem::path& dataDir);

// The window's executable for the running `wxpilot`: beside it (a build tree, or an install
// that puts both into bin/), else in the install's libexec folder given relative to it
// (`installedRelativeDir`). Empty when neither exists.
std::filesystem::path FindDesktopProgram(const std::filesystem::path& selfDir,
                                         const std::filesystem::path& installedRelativeDir);

// Replaces this process with `desktop`, keeping the arguments but naming the data directory
// already chosen (the desktop lives in another folder, which would change the default rule's
// answer). Returns only when that failed, with the reason.
std::string ExecDesktop(const std::filesystem::path& desktop, int argc, char** argv,
                        const CommandLine& command);

}  // namespace wxp::launch
