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

pid_t ReadHolder(int fd) {
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got <= 0) return 0;
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(text, text + got, pid);
    return ec == std::errc() && pid > 0 ? pid : 0;
}

// Replaces the file's content with `text`; the lock holds whether or not this succeeds.
bool Rewrite(int fd, std::string_view text) {
    if (::ftruncate(fd, 0) != 0) return false;
    return ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

}  // namespace

std::string AnotherProgramLine(pid_t holder) {
    return "另一个 wxpilot 正在使用此数据目录：进程 " +
           (holder > 0 ? std::to_string(holder) : std::string("?"));
}

DataDirLock::DataDirLock(const std::filesystem::path& dir) {
    const std::filesystem::path file = dir / kLockFileName;
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        error_ = "cannot open " + file.string() + ": " + std::strerror(errno);
        return;
    }
    int taken = 0;
    do {
        taken = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (taken != 0 && errno == EINTR);
    if (taken != 0) {
        if (errno == EWOULDBLOCK) {
            holder_ = ReadHolder(fd_);
        } else {
            error_ = "cannot lock " + file.string() + ": " + std::strerror(errno);
        }
        ::close(fd_);
        fd_ = -1;
        return;
    }
    held_ = true;
    // The id is only for the message of a second start.
    Rewrite(fd_, std::to_string(::getpid()) + "\n");
}

DataDirLock::~DataDirLock() {
    if (fd_ < 0) return;
    // Emptied first: an id left in the file could name an unrelated process later.
    if (held_) Rewrite(fd_, "");
    ::close(fd_);
}

}  // namespace wxp::program
