#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "data/clock.h"
#include "program/program.h"
#include "views/window_state.h"

namespace wxp::program {
class Demo;
class AfterLoginCall;
class ScanNotifier;
class StateKeeper;
}  // namespace wxp::program

namespace wxp::gui {

class Dialogs;
class MainWindow;
class PhoneWindow;

struct DesktopOptions {
    // The demo whose simulated phone gets a window of its own; null for a real account.
    program::Demo* demo = nullptr;
    // Message boxes and file dialogs; null: Qt's own (tests pass scripted ones).
    Dialogs* dialogs = nullptr;
    // Whether a system tray can hold the icon; unset: ask Qt.
    std::optional<bool> trayAvailable;
};

// The desktop program: the main window over a Program, wired to its start and stop, its
// broadcasts and its store, plus the simulated phone's window in the demo. The window's settings,
// ticks, positions and running work are kept across restarts (StateKeeper), and the operator is
// called when a scan is needed again (ScanNotifier, with a tray message). Needs a
// QApplication. Start() shows the windows first and then starts the program, whose first QR
// code comes on a worker: the window answers at once.
class DesktopApp {
  public:
    DesktopApp(program::ProgramSetup setup, DesktopOptions options = {},
               Clock& clock = SystemClock());
    // Shuts the program down (joining without a deadline) if Shutdown() was not called.
    ~DesktopApp();
    DesktopApp(const DesktopApp&) = delete;
    DesktopApp& operator=(const DesktopApp&) = delete;

    void Start();
    // False when a worker has not ended within `timeout`; see Program::Shutdown.
    bool Shutdown(std::chrono::milliseconds timeout = program::kShutdownTimeout);

    program::Program& Program() { return *program_; }
    // The window's controls as state, over the program's model.
    views::WindowState& State() { return *state_; }
    MainWindow& Window() { return *window_; }
    PhoneWindow* Phone() { return phone_.get(); }
    program::StateKeeper& Keeper() { return *keeper_; }
    program::ScanNotifier& Scan() { return *scan_; }

  private:
    struct Parts;
    std::unique_ptr<program::Program> program_;
    std::unique_ptr<views::WindowState> state_;
    std::unique_ptr<program::StateKeeper> keeper_;
    std::unique_ptr<Parts> parts_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<PhoneWindow> phone_;
    std::unique_ptr<program::ScanNotifier> scan_;
    std::unique_ptr<program::AfterLoginCall> afterLogin_;
};

// Runs the desktop program until its window is closed or "关闭" is chosen in the tray menu.
// Returns the process's exit code; ends the process itself when a worker does not stop in time.
int RunDesktop(int argc, char** argv, program::ProgramSetup setup, program::Demo* demo = nullptr);

}  // namespace wxp::gui
