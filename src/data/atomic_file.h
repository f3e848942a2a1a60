#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wxp {

// How much of each kind of file the program reads whole: a picture it sends, and the small
// files it keeps or is given (session, state, configuration, certificates).
inline constexpr std::size_t kPictureFileLimit = 25u * 1024 * 1024;
inline constexpr std::size_t kSmallFileLimit = 1024 * 1024;

// Replaces the file at `path` with `bytes` so that a crash at any moment leaves either the old
// file or the new one, never half of either: the bytes go to a temporary file beside it
// (`<path>.XXXXXX`, created exclusively, so a link planted under that name is never followed,
// and given exactly `mode` whatever the umask), are flushed to disk, and the temporary file is
// renamed over `path`. False, with `path` untouched, when any step fails.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode = 0600);

// Whether `name` is a temporary file WriteFileAtomically makes for the file named `target`
// (both plain names, no folder): one a crash left behind.
bool IsTemporaryOf(std::string_view name, std::string_view target);

// Removes from `dir` the temporary files WriteFileAtomically left there for each of `targets`
// (regular files only; links are left alone). The number removed.
int RemoveLeftoverTemporaries(const std::filesystem::path& dir,
                              std::initializer_list<std::string_view> targets);

// Creates `path` empty with mode 0600 when it does not exist, never through a link; true when
// a regular file is there afterwards. For files another library opens by name (SQLite), which
// would otherwise create them with the umask's mode.
bool CreatePrivateFile(const std::string& path);

// Makes the regular file at `path` the only name of its content: when it has other names (hard
// links), it is replaced by a private copy of itself (written beside it, flushed, renamed over
// it), so that writes through `path` no longer reach them. For files opened in place by name
// (SQLite). True when nothing is at `path` or it is a regular file with one link afterwards.
bool UnshareFile(const std::string& path);

// The whole content of the regular file at `path`, at most `limit` bytes, or nullopt; `error`
// then receives the errno of the failed step, or EISDIR for a directory, EINVAL for any other
// file that is not a regular one (a device, a FIFO: they are never read) and EFBIG for a file
// over the limit. An empty file is content, not a failure.
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t limit,
                                         int* error = nullptr);

// Why ReadWholeFile gave nothing, in words: "not a regular file", "larger than 1 MB", or the
// system's text for the error.
std::string ReadErrorText(int error, std::size_t limit);

// Creates the directory (and missing parents) with `mode` for the ones it creates, whatever
// the umask; true when it exists afterwards.
bool MakeDirectories(const std::string& path, mode_t mode = 0700);

}  // namespace wxp
