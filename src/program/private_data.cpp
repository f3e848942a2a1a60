/*
 * Checks the data directory and configuration file by owner and mode bits, finds out whether the
 * executable runs from the user's own build tree, and tidies the files kept in the data directory.
 * Each check runs stat once and reports either a refusal, which stops the start, or a warning,
 * with the chmod that fixes it. Write access for group or others is refused; any other access by
 * them is only a warning, or is removed by TidyDataDir from the files it opens.
 */
#include "program/private_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "data/atomic_file.h"
#include "marketing/history_db.h"
#include "marketing/marketing_store.h"
#include "program/session_keeper.h"
#include "program/state_file.h"

namespace wxp::program {

namespace {

// The write mask decides refusals. The broader mask decides warnings and what TidyDataDir strips.
constexpr mode_t kGroupOrOthersWrite = S_IWGRP | S_IWOTH;
constexpr mode_t kGroupOrOthersAny = S_IRWXG | S_IRWXO;

std::string Octal(mode_t mode) {
    char text[8];
    // Only the permission bits are kept: a st_mode of 0100755 prints "755", and setuid and type
    // bits are dropped.
    std::snprintf(text, sizeof text, "%03o", static_cast<unsigned>(mode & 0777));
    return text;
}

}  // namespace

PrivacyCheck CheckDataDirPrivate(const std::filesystem::path& dir) {
    PrivacyCheck check;
    struct stat info {};
    // stat follows symbolic links. A missing or unreadable directory is a refusal carrying the
    // system's reason.
    if (::stat(dir.c_str(), &info) != 0) {
        check.refusal = dir.string() + ": " + std::strerror(errno);
        return check;
    }
    const std::string fix = " (chmod 700 " + dir.string() + ")";
    // Owner is tested first, then write, then read: mode 775 is refused, 755 gets a warning, 700
    // passes.
    if (info.st_uid != ::geteuid()) {
        check.refusal = dir.string() + " belongs to another user (uid " +
                        std::to_string(info.st_uid) + "); use a directory of your own";
    } else if ((info.st_mode & kGroupOrOthersWrite) != 0) {
        check.refusal = dir.string() + " (mode " + Octal(info.st_mode) +
                        ") can be written by other users" + fix;
    } else if ((info.st_mode & kGroupOrOthersAny) != 0) {
        check.warning = "the data directory " + dir.string() + " (mode " + Octal(info.st_mode) +
                        ") can be read by other users" + fix;
    }
    return check;
}

PrivacyCheck CheckConfigFilePrivate(const std::filesystem::path& file) {
    PrivacyCheck check;
    struct stat info {};
    // Any stat failure, not only a missing file, passes without refusal.
    if (::stat(file.c_str(), &info) != 0) return check;
    if (info.st_uid != ::geteuid() && info.st_uid != 0) {
        check.refusal =
            file.string() + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    } else if ((info.st_mode & kGroupOrOthersWrite) != 0) {
        check.refusal = file.string() + " (mode " + Octal(info.st_mode) +
                        ") can be written by other users (chmod go-w " + file.string() + ")";
    }
    return check;
}

bool IsOwnBuildTree(const std::filesystem::path& programDir) {
    struct stat info {};
    // The folder must be a directory owned by this user that the user can write into and enter.
    if (programDir.empty() || ::stat(programDir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid() || ::access(programDir.c_str(), W_OK | X_OK) != 0)
        return false;
    std::filesystem::path dir = programDir;
    // Looks in programDir and at most two parents: for /b/src/bin it tries /b/src/bin, /b/src and
    // /b. It stops early at the root, whose parent is itself.
    for (int up = 0; up < 3 && !dir.empty(); ++up) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(dir / "CMakeCache.txt", ec)) return true;
        if (dir == dir.parent_path()) break;
        dir = dir.parent_path();
    }
    return false;
}

std::vector<std::string> KeptDataIn(const std::filesystem::path& dir) {
    const std::string history(marketing::kHistoryFileName);
    const std::string names[] = {std::string(marketing::kStoreFileName),
                                 history,
                                 history + "-wal",
                                 history + "-shm",
                                 std::string(kStateFileName),
                                 kSessionFileName,
                                 "wxpilot.ini",
                                 "demo"};
    std::vector<std::string> present;
    for (const std::string& name : names) {
        std::error_code ec;
        // symlink_status does not follow links, so a dangling link with one of these names is
        // still reported.
        if (std::filesystem::exists(std::filesystem::symlink_status(dir / name, ec)))
            present.push_back(name);
    }
    return present;
}

void TidyDataDir(const std::filesystem::path& dir) {
    RemoveLeftoverTemporaries(dir, {kSessionFileName, kStateFileName, "qr.png", "qr.jpg"});
    const std::string history(marketing::kHistoryFileName);
    // This list differs from KeptDataIn's: it adds the QR images but leaves out the configuration
    // file and the demo folder.
    const std::string kept[] = {std::string(marketing::kStoreFileName),
                                history,
                                history + "-wal",
                                history + "-shm",
                                std::string(kStateFileName),
                                kSessionFileName,
                                "qr.png",
                                "qr.jpg"};
    for (const std::string& name : kept) {
        const std::filesystem::path file = dir / name;
        // O_NOFOLLOW makes a symlink fail to open, so no file outside is ever changed. O_NONBLOCK
        // keeps a FIFO from blocking the open. The fstat and fchmod then act on the very file
        // opened.
        const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        // Only regular files of this user with some group or others bit are changed, and only the
        // owner's bits stay: 644 becomes 600.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            (info.st_mode & kGroupOrOthersAny) != 0)
            ::fchmod(fd, info.st_mode & S_IRWXU);
        ::close(fd);
    }
}

}  // namespace wxp::program
