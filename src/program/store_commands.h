#pragma once

#include <filesystem>
#include <iosfwd>

#include "program/options.h"

namespace wxp::program {

// Where a store command's results and problems go.
struct CommandOutput {
    std::ostream& out;
    std::ostream& err;
    // Whether `out` is a terminal: the CSV of the history is not written to one.
    bool outIsTerminal = false;
};

// Runs the store command of `options` (--add-flow, --add-content, --list-store, --list-optout
// against mdb.mdb, --history against history.sqlite) in `dataDir`. The commands that add to
// the store hold the data directory's lock while they run, so they refuse to run beside a
// program on the same directory; the others only read and may. Returns the process exit code:
// 0 on success, 1 when the store could not be opened, read or written (or the lock is held
// elsewhere), 2 when there is no store command.
int RunStoreCommand(const Options& options, const std::filesystem::path& dataDir,
                    const CommandOutput& output);

}  // namespace wxp::program
