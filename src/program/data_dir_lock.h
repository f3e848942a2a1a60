#pragma once
// One program per data directory: two on the same files would answer and broadcast for one
// account twice over and overwrite each other's state.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace wxp::program {

// The file in the data directory that names the lock's holder (its process id). It only
// informs: the lock itself is on the directory.
inline constexpr const char* kLockFileName = "wxpilot.lock";

// Said when another process holds the lock.
std::string AnotherProgramLine(pid_t holder);

// An exclusive lock (flock) on the data directory itself, held from construction until
// destruction (or until the process ends, however it ends: the system lets go of it then, so a
// holder that was killed leaves nothing to clean up). A lock on a file in the directory would be
// lost with the file (a clean-up script, a careless rm) and let a second program in; the
// directory cannot go while it holds our files. Not inherited across exec.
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
    // When not held for any other reason (the directory cannot be opened): why; empty otherwise.
    const std::string& Error() const { return error_; }

  private:
    int dirFd_ = -1;
    int holderFd_ = -1;  // the holder's file, made afresh by this holder
    bool held_ = false;
    pid_t holder_ = 0;
    std::string error_;
};

}  // namespace wxp::program
