/*
 * Reads a file whole in binary mode and writes shell scripts that their owner can run.
 */
#include "support/files.h"

#include <fstream>
#include <iterator>

namespace wxp::test {

std::string ReadFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path WriteScript(const std::filesystem::path& dir, std::string_view name,
                                  std::string_view body) {
    const std::filesystem::path path = dir / name;
    // The temporary stream closes at the end of this statement, so the script is complete before
    // its mode changes.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    // owner_all replaces the mode, giving the owner read, write and execute and everyone else
    // nothing.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

}  // namespace wxp::test
