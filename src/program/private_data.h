#pragma once
// The data directory holds the account's customers, messages and session: it must be the
// user's alone. Checks made before anything in it is read or written, and the tidying done at
// each start.

#include <filesystem>
#include <string>
#include <vector>

namespace wxp::program {

// What a check found: `refusal` when the program must not start (said with its reason and the
// fix), else perhaps a one-line `warning`.
struct PrivacyCheck {
    std::string refusal;
    std::string warning;
};

// The data directory: refused when another user owns it or group or others may write into it
// (they could replace the store, the configuration or the session); a warning when others may
// read it.
PrivacyCheck CheckDataDirPrivate(const std::filesystem::path& dir);

// The configuration file (which names a program to run): refused when a user other than this
// one or root owns it, or group or others may write it. A missing file passes.
PrivacyCheck CheckConfigFilePrivate(const std::filesystem::path& file);

// Whether the executable's folder is a build tree of this user (its own folder, writable, with
// a CMakeCache.txt in it or in one of the two folders above): only there may the program keep
// its data beside itself, never in a folder it was installed into.
bool IsOwnBuildTree(const std::filesystem::path& programDir);

// The names of what a data directory holds that the program wrote (store, history, state,
// session, configuration, the demo's folder) present in `dir`, in a fixed order; empty when
// the folder holds none of it.
std::vector<std::string> KeptDataIn(const std::filesystem::path& dir);

// At each start, before anything is read: removes what an interrupted write left behind
// (temporary copies of the session and the state hold the same secrets) and takes the
// group's and others' access away from the kept files an earlier version made readable.
void TidyDataDir(const std::filesystem::path& dir);

}  // namespace wxp::program
