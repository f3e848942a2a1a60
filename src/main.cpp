#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "data/broken_pipes.h"
#include "launch.h"

// `wxpilot` carries no Qt at all, so that the headless accounts a host runs side by side do
// not each map and relocate the Qt libraries. When a window is wanted it becomes the desktop
// program (same process, same arguments) instead.
int main(int argc, char** argv) {
    wxp::IgnoreBrokenPipes();
    using namespace wxp::launch;
    const CommandLine command = ReadCommandLine(argc, argv);
    if (command.exitCode) return *command.exitCode;

    if (WantsWindow(command.options)) {
#ifdef WXP_DESKTOP_INSTALL_DIR
        std::error_code error;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        const std::filesystem::path desktop =
            error ? std::filesystem::path()
                  : FindDesktopProgram(self.parent_path(), WXP_DESKTOP_INSTALL_DIR);
        if (desktop.empty()) {
            std::cerr << "wxpilot: the window's program wxpilot-desktop is neither beside this "
                         "one nor in "
                      << WXP_DESKTOP_INSTALL_DIR << " from it; running headless\n";
        } else {
            // Only a failed exec returns, and standard error is unbuffered: the prefix is
            // written after it, or the desktop's first line would carry it twice.
            const std::string failure = ExecDesktop(desktop, argc, argv, command);
            std::cerr << "wxpilot: " << failure << "; running headless\n";
        }
#else
        std::cerr << "wxpilot: this build has no window; running headless\n";
#endif
    }
    const std::unique_ptr<wxp::program::DataDirLock> lock = LockDataDir(command);
    if (!lock->Held()) return 1;
    Preparation preparation = Prepare(command);
    if (!preparation.prepared) return preparation.exitCode;
    std::optional<Prepared>& prepared = preparation.prepared;
    return RunHeadless(std::move(*prepared));
}
