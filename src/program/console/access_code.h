#pragma once
// The web console's access code: made from the system's random source, said once, and kept only
// as a slow, salted hash (scrypt, memory-hard, from OpenSSL) in the data directory.

#include <filesystem>
#include <string>
#include <string_view>

namespace wxp::program::console {

inline constexpr std::string_view kAccessCodeFileName = "console-code";
// 24 letters and digits: about 143 bits.
inline constexpr std::size_t kAccessCodeLength = 24;

// A new code of kAccessCodeLength letters and digits; empty when the random source failed.
std::string MakeAccessCode();

// The line kept for `code`: the hash's parameters, a fresh salt and the hash. Empty on failure.
std::string HashAccessCode(std::string_view code);

// Whether `code` is the one `stored` (a line of HashAccessCode) was made from. A line that
// cannot be read matches nothing.
bool CheckAccessCode(std::string_view code, std::string_view stored);

// The kept line of `dataDir`, or empty when there is none that can be read.
std::string ReadAccessHash(const std::filesystem::path& dataDir);
// Keeps `hash` in `dataDir`, readable by this user only.
bool WriteAccessHash(const std::filesystem::path& dataDir, std::string_view hash);

// A random token of `bytes` bytes as hex (sessions, CSRF tokens); empty on failure.
std::string RandomToken(std::size_t bytes);

// Compares in a time that does not depend on where the texts differ.
bool SameSecret(std::string_view given, std::string_view expected);

}  // namespace wxp::program::console
