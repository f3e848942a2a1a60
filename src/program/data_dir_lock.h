#pragma once
// One program per data directory: two on the same files would answer and broadcast for one
// account twice over and overwrite each other's state.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace wxp::program {

// The lock's file in the data directory; it holds the process id of its holder.
inline constexpr const char* kLockFileName = "wxpilot.lock";

// Said when another process holds the lock.
std::string AnotherProgramLine(pid_t holder);

// An exclusive lock (flock) on <dir>/wxpilot.lock, held from construction until destruction
// (or until the process ends, however it ends: the system lets go of it then, so a holder that
// was killed leaves nothing to clean up). Not inherited across exec.
class DataDirLock {
  public:
    explicit DataDirLock(const std::filesystem::path& dir);
    ~DataDirLock();
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;

    bool Held() const { return held_; }
    // When not held because another process holds it: that process's id; 0 when it could not
    // be read.
    pid_t Holder() const { return holder_; }
    // When not held for any other reason (the file cannot be made): why; empty otherwise.
    const std::string& Error() const { return error_; }

  private:
    int fd_ = -1;
    bool held_ = false;
    pid_t holder_ = 0;
    std::string error_;
};

}  // namespace wxp::program
