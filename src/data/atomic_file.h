#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace wxp {

// Replaces the file at `path` with `bytes` so that a crash at any moment leaves either the old
// file or the new one, never half of either: the bytes go to a temporary file beside it
// (created with `mode`, not widened by the umask's absence), are flushed to disk, and the
// temporary file is renamed over `path`. False, with `path` untouched, when any step fails.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode = 0600);

// The whole content of the file at `path`, or nullopt when it cannot be opened or a read fails;
// `error` then receives the errno of the failed step. The caller decides what a directory, a
// special file or an empty file means; this only reads.
std::optional<std::string> ReadWholeFile(const std::string& path, int* error = nullptr);

// Creates the directory (and missing parents) with `mode` for the ones it creates; true when it
// exists afterwards.
bool MakeDirectories(const std::string& path, mode_t mode = 0700);

}  // namespace wxp
