/*
 * Reads and writes files with POSIX calls so that a reader never sees a half-written file. A write
 * goes to a mkstemp sibling named after the path plus a dot and six characters; it is flushed and
 * renamed over the target, and then the directory is flushed. IsTemporaryOf and
 * RemoveLeftoverTemporaries find such siblings left behind by an interrupted write. Reads are
 * bounded by a size limit and report failure as an errno-style code, which ReadErrorText turns
 * into words. The remaining helpers create private files, give a hard-linked file a contents of
 * its own, and create chains of directories.
 */
#include "data/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace wxp {

namespace {

// What mkstemp puts in place of the X's.
constexpr std::string_view kTemporarySuffix = ".XXXXXX";

// A write may take only part of the bytes or be interrupted by a signal, so it loops until every
// byte is out; any other error stops it.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// For a/b this gives a, for /b it gives /, and for a bare name it gives the current directory.
std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsAsciiAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode) {
    std::string temporary = path + std::string(kTemporarySuffix);
    // mkstemp opens the file 0600 and O_EXCL, so nobody else can have it open or read it
    // before its mode is what the caller asked for.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    // Each step runs only if the one before it succeeded; the fsync comes before the rename so
    // that the bytes are on disk before the name points at them.
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // The close runs even after a failure, so the descriptor is never left open, and a failed
    // close fails the write as well.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    // On any failure the temporary is removed and the target keeps its old contents.
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself is durable only once the directory is flushed.
    const int dir = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory that cannot be opened or flushed does not fail the write, since the rename has
    // already happened.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// For target state.ini, state.ini.a1B2c3 matches, while state.ini.a1-2c3 does not: the length must
// allow exactly the six-character suffix, and every character after the dot must be a letter or a
// digit.
bool IsTemporaryOf(std::string_view name, std::string_view target) {
    if (target.empty() || name.size() != target.size() + kTemporarySuffix.size() ||
        !name.starts_with(target) || name[target.size()] != '.')
        return false;
    for (const char c : name.substr(target.size() + 1))
        if (!IsAsciiAlphanumeric(c)) return false;
    return true;
}

int RemoveLeftoverTemporaries(const std::filesystem::path& dir,
                              std::initializer_list<std::string_view> targets) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator entries(dir, ec);
    // A directory that cannot be listed counts as nothing removed.
    if (ec) return 0;
    int removed = 0;
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        bool ours = false;
        for (const std::string_view target : targets) ours = ours || IsTemporaryOf(name, target);
        // symlink_status: a link under such a name was not made by the writer.
        if (!ours || !fs::is_regular_file(entry.symlink_status(ec))) continue;
        // Returns how many files were unlinked; a file that cannot be removed is skipped without a
        // report.
        if (::unlink(entry.path().c_str()) == 0) ++removed;
    }
    return removed;
}

bool CreatePrivateFile(const std::string& path) {
    // O_EXCL makes the creation fail if anything exists under the name, and O_NOFOLLOW refuses a
    // symlink as the last component.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // The umask may have taken the owner's bits too.
        const bool ok = ::fchmod(fd, 0600) == 0;
        ::close(fd);
        return ok;
    }
    // An existing name counts as success only if it is itself a regular file, because lstat does
    // not follow a link.
    if (errno != EEXIST) return false;
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool UnshareFile(const std::string& path) {
    const int from = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // A missing file has no links to share, so this counts as success.
    if (from < 0) return errno == ENOENT;
    struct stat info {};
    if (::fstat(from, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(from);
        return false;
    }
    // A single link means that no other name shares the contents, so nothing needs copying.
    if (info.st_nlink <= 1) {
        ::close(from);
        return true;
    }
    std::string temporary = path + std::string(kTemporarySuffix);
    const int to = ::mkstemp(temporary.data());
    bool ok = to >= 0;
    // Copies the contents into a fresh sibling in chunks done by the kernel; a zero return before
    // the size is reached, as with a file that shrank, fails the copy.
    for (off_t left = info.st_size; ok && left > 0;) {
        const ssize_t copied =
            ::copy_file_range(from, nullptr, to, nullptr, static_cast<std::size_t>(left), 0);
        if (copied < 0 && errno == EINTR) continue;
        ok = copied > 0;
        left -= copied;
    }
    ok = ok && ::fsync(to) == 0;
    if (to >= 0) ok = ::close(to) == 0 && ok;
    ::close(from);
    // Renaming over the path replaces only this name's link, so the other hard links keep the old
    // contents.
    if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok && to >= 0) ::unlink(temporary.c_str());
    return ok;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t limit, int* error) {
    const auto failed = [error](int code) -> std::optional<std::string> {
        if (error != nullptr) *error = code;
        return std::nullopt;
    };
    if (error != nullptr) *error = 0;
    // Non-blocking: a FIFO would hold the open until a writer came. Only the open is affected;
    // a regular file reads the same either way.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return failed(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int saved = errno;
        ::close(fd);
        return failed(saved);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return failed(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    }
    // The size is checked before any read, so an oversized file is refused without being read.
    if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > limit) {
        ::close(fd);
        return failed(EFBIG);
    }
    std::string bytes;
    // Reserves the size that fstat reported, but the loop still reads to the end of the file,
    // because the size may change while it is read.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            const int saved = errno;
            ::close(fd);
            return failed(saved);
        }
        // A file that grows while it is read is held to the same limit.
        if (static_cast<std::size_t>(got) > limit - bytes.size()) {
            ::close(fd);
            return failed(EFBIG);
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

std::string ReadErrorText(int error, std::size_t limit) {
    switch (error) {
        case EISDIR:
            return "is a directory";
        case EINVAL:
            return "not a regular file";
        case EFBIG:
            // The limit is shown in whole megabytes, so a limit of 1,572,864 bytes reads as larger
            // than 1 MB.
            return "larger than " + std::to_string(limit / (1024 * 1024)) + " MB";
        default:
            return std::strerror(error);
    }
}

bool MakeDirectories(const std::string& path, mode_t mode) {
    if (path.empty()) return false;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    const std::string parent = DirectoryOf(path);
    // Missing parents are created first, stopping at . and /, so a/b/c makes a, then a/b, then
    // a/b/c.
    if (parent != path && parent != "." && parent != "/" && !MakeDirectories(parent, mode)) {
        return false;
    }
    if (::mkdir(path.c_str(), mode) == 0) {
        // mkdir's mode passes through the umask; the caller's is meant as it is.
        return ::chmod(path.c_str(), mode) == 0;
    }
    // A directory created by someone else between the stat and the mkdir still counts as success.
    return errno == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace wxp
