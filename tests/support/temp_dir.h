#pragma once

#include <filesystem>

namespace wxp::test {

// A fresh directory under the system's temporary directory, named after the running test and
// removed with everything in it afterwards.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace wxp::test
