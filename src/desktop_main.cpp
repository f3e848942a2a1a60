#include <optional>
#include <utility>

#include "data/broken_pipes.h"
#include "gui/desktop_app.h"
#include "launch.h"

// The window's program, started by `wxpilot` in its place when a window is wanted. Run on its
// own it behaves as `wxpilot` does, window or not.
int main(int argc, char** argv) {
    wxp::IgnoreBrokenPipes();
    using namespace wxp::launch;
    const CommandLine command = ReadCommandLine(argc, argv);
    if (command.exitCode) return *command.exitCode;

    const bool window = WantsWindow(command.options);
    std::optional<Prepared> prepared = Prepare(command);
    if (!prepared) return 1;
    if (!window) return RunHeadless(std::move(*prepared));
    EnsureRuntimeDir(command.dataDir);
    return wxp::gui::RunDesktop(argc, argv, std::move(prepared->setup), prepared->demo.get());
}
