#pragma once
// Files a test writes or reads whole.

#include <filesystem>
#include <string>
#include <string_view>

namespace wxp::test {

// The bytes of `file`; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& file);

// A shell script `name` in `dir` that runs `body`, executable by its owner; its path.
std::filesystem::path WriteScript(const std::filesystem::path& dir, std::string_view name,
                                  std::string_view body);

}  // namespace wxp::test
