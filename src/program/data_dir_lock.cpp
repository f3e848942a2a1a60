#include "program/data_dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

namespace wxp::program {

namespace {

pid_t ReadHolder(int dirFd) {
    const int fd = ::openat(dirFd, kLockFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    ::close(fd);
    if (got <= 0) return 0;
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(text, text + got, pid);
    return ec == std::errc() && pid > 0 ? pid : 0;
}

// The holder's file, made new: whatever was at its name (a file left by an earlier holder, a
// hard link to some other file, anything planted there) is unlinked, never written through.
int MakeHolderFile(int dirFd) {
    if (::unlinkat(dirFd, kLockFileName, 0) != 0 && errno != ENOENT) return -1;
    return ::openat(dirFd, kLockFileName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Only the file this holder made, and only while it is that file's one name.
void Rewrite(int fd, std::string_view text) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) return;
    if (::ftruncate(fd, 0) != 0) return;
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
}

}  // namespace

std::string AnotherProgramLine(pid_t holder) {
    return "另一个 wxpilot 正在使用此数据目录：进程 " +
           (holder > 0 ? std::to_string(holder) : std::string("?"));
}

DataDirLock::DataDirLock(const std::filesystem::path& dir) {
    dirFd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) {
        error_ = "cannot open " + dir.string() + ": " + std::strerror(errno);
        return;
    }
    int taken = 0;
    do {
        taken = ::flock(dirFd_, LOCK_EX | LOCK_NB);
    } while (taken != 0 && errno == EINTR);
    if (taken != 0) {
        if (errno == EWOULDBLOCK) {
            holder_ = ReadHolder(dirFd_);
        } else {
            error_ = "cannot lock " + dir.string() + ": " + std::strerror(errno);
        }
        ::close(dirFd_);
        dirFd_ = -1;
        return;
    }
    held_ = true;
    // The id is only for the message of a second start; the lock holds without it.
    holderFd_ = MakeHolderFile(dirFd_);
    if (holderFd_ >= 0) Rewrite(holderFd_, std::to_string(::getpid()) + "\n");
}

DataDirLock::~DataDirLock() {
    // Emptied first: an id left in the file could name an unrelated process later.
    if (holderFd_ >= 0) {
        Rewrite(holderFd_, "");
        ::close(holderFd_);
    }
    if (dirFd_ >= 0) ::close(dirFd_);
}

}  // namespace wxp::program
