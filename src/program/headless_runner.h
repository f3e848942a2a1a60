#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>

#include "program/headless_printer.h"

namespace wxp::program {

class Program;
class ScanNotifier;
class StateKeeper;

// The headless front end: prints the program's progress (HeadlessPrinter), puts the configured
// marketing settings into the model, and after every completed login ticks the configured
// targets, starts the broadcasts and the answering as configured. The
// positions and what was running come from the kept state (StateKeeper); the configuration's
// settings win over the kept ones. Runs until RequestStop().
class HeadlessRunner {
  public:
    HeadlessRunner(Program& program, std::ostream& out);
    ~HeadlessRunner();
    HeadlessRunner(const HeadlessRunner&) = delete;
    HeadlessRunner& operator=(const HeadlessRunner&) = delete;

    // Starts the program and serves it until RequestStop(), then shuts it down. False when a
    // worker did not end within the shutdown deadline (the caller then ends the process).
    bool Run();

    // Ends Run() promptly; callable from any thread, before or during Run().
    void RequestStop();

    // Writes a line of another front-end part (the demo's phone) between the program's lines,
    // never inside one; callable from any thread.
    void PrintLine(std::string_view line) { printer_.PrintLine(line); }

    // Logins whose settings have been applied so far.
    std::uint64_t LoginsHandled() const;

  private:
    class ProgressWatcher;

    void AfterLogin();

    Program& program_;
    HeadlessPrinter printer_;
    std::unique_ptr<ProgressWatcher> progress_;
    std::unique_ptr<StateKeeper> keeper_;

    // Whether the configured broadcasts were started at a login of this run (AfterLogin's
    // thread only).
    bool groupStarted_ = false;
    bool friendStarted_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopRequested_ = false;
};

}  // namespace wxp::program
