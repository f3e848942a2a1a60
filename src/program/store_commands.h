#pragma once

#include <filesystem>
#include <iosfwd>

#include "program/options.h"

namespace wxp::program {

// Runs the store command of `options` (--add-flow, --add-content, --list-store against mdb.mdb,
// --history against history.sqlite) in `dataDir`. Results go to `out`, problems to `err`. Returns
// the process exit code: 0 on success, 1 when the store could not be opened or written, 2 when
// there is no store command.
int RunStoreCommand(const Options& options, const std::filesystem::path& dataDir, std::ostream& out,
                    std::ostream& err);

}  // namespace wxp::program
