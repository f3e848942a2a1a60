/*
 * Makes, hashes, stores and checks the console's access code, and offers random tokens and a
 * constant-time comparison for other secrets. A new code is drawn from a 62-character alphabet,
 * and HashAccessCode turns it into one text line of scrypt parameters, salt and hash.
 * WriteAccessHash keeps that line in the data directory, and ReadAccessHash gives it back for
 * CheckAccessCode, which derives the hash again with the stored parameters. A failure of the
 * random source or of scrypt yields an empty string or false.
 */
#include "program/console/access_code.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <vector>

#include "data/atomic_file.h"

namespace wxp::program::console {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kScheme = "scrypt";
// 32 MiB and about a tenth of a second per check: slow for a guesser, cheap for one sign-in.
constexpr std::uint64_t kCostN = 1u << 15;
constexpr std::uint64_t kBlockR = 8;
constexpr std::uint64_t kParallelP = 1;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
// Parameters read from a file are bounded, so that a planted line cannot make a check take
// gigabytes.
constexpr std::uint64_t kMaxMemory = 256u * 1024 * 1024;

// Lowercase hex, two digits per byte; FromHex accepts only this lowercase form.
std::string Hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

// Odd length, uppercase or any non-hex character fails. Out is cleared first, so a failure can
// leave it partly filled.
bool FromHex(std::string_view text, std::vector<unsigned char>& out) {
    if (text.size() % 2 != 0) return false;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        out.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return true;
}

// kMaxMemory is scrypt's memory ceiling, so parameters that need more, about 128·r·n bytes, make
// the call fail. For example n = 2^20 with r = 32 (4 GiB) is refused, though it is inside
// CheckAccessCode's range.
bool Scrypt(std::string_view code, const std::vector<unsigned char>& salt, std::uint64_t n,
            std::uint64_t r, std::uint64_t p, unsigned char* out, std::size_t outSize) {
    return EVP_PBE_scrypt(code.data(), code.size(), salt.data(), salt.size(), n, r, p, kMaxMemory,
                          out, outSize) == 1;
}

}  // namespace

std::string MakeAccessCode() {
    // Bytes at or above the largest multiple of the alphabet's size are dropped, so that every
    // character is equally likely.
    constexpr unsigned kLimit = 256 - 256 % kAlphabet.size();
    // With 62 characters, kLimit is 248: bytes 248 to 255 are dropped, and each remaining value
    // maps through b % 62 onto every character exactly four times. Bytes are drawn 64 at a time
    // until the code is long enough; a failed draw gives an empty string.
    std::string code;
    while (code.size() < kAccessCodeLength) {
        std::array<unsigned char, 64> bytes{};
        if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return {};
        for (const unsigned char b : bytes) {
            if (b >= kLimit || code.size() == kAccessCodeLength) continue;
            code += kAlphabet[b % kAlphabet.size()];
        }
    }
    return code;
}

// Every call draws a fresh 16-byte salt, so hashing one code twice gives different lines. The line
// has the form "scrypt 32768 8 1 <32 hex digits of salt> <64 hex digits of hash>".
std::string HashAccessCode(std::string_view code) {
    std::vector<unsigned char> salt(kSaltBytes);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return {};
    std::array<unsigned char, kHashBytes> hash{};
    if (!Scrypt(code, salt, kCostN, kBlockR, kParallelP, hash.data(), hash.size())) return {};
    std::ostringstream line;
    line << kScheme << ' ' << kCostN << ' ' << kBlockR << ' ' << kParallelP << ' '
         << Hex(salt.data(), salt.size()) << ' ' << Hex(hash.data(), hash.size());
    return line.str();
}

bool CheckAccessCode(std::string_view code, std::string_view stored) {
    std::istringstream in{std::string(stored)};
    std::string scheme, saltHex, hashHex;
    std::uint64_t n = 0, r = 0, p = 0;
    // Any missing field or a different scheme fails before scrypt runs.
    if (!(in >> scheme >> n >> r >> p >> saltHex >> hashHex) || scheme != kScheme) return false;
    // Bounds a stored line: n from 2 to 2^20, r from 1 to 32 and p exactly 1, which together with
    // kMaxMemory limit what one check can cost.
    if (n < 2 || n > (1u << 20) || r == 0 || r > 32 || p != 1) return false;
    std::vector<unsigned char> salt, expected;
    // The stored hash must be exactly 32 bytes, the length compared below.
    if (!FromHex(saltHex, salt) || !FromHex(hashHex, expected) || expected.size() != kHashBytes)
        return false;
    std::array<unsigned char, kHashBytes> hash{};
    if (!Scrypt(code, salt, n, r, p, hash.data(), hash.size())) return false;
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    return CRYPTO_memcmp(hash.data(), expected.data(), kHashBytes) == 0;
}

std::string ReadAccessHash(const std::filesystem::path& dataDir) {
    // Reads at most 4096 bytes. When ReadWholeFile gives nothing, the answer is an empty string,
    // which CheckAccessCode cannot parse and so rejects.
    const auto text = ReadWholeFile((dataDir / std::string(kAccessCodeFileName)).string(), 4096);
    if (!text) return {};
    // Trailing newlines and carriage returns are dropped, undoing the newline that WriteAccessHash
    // adds.
    std::string line = *text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

bool WriteAccessHash(const std::filesystem::path& dataDir, std::string_view hash) {
    // Asks for mode 0600, read and write for the owner only, and ends the line with a newline.
    return WriteFileAtomically((dataDir / std::string(kAccessCodeFileName)).string(),
                               std::string(hash) + "\n", 0600);
}

// Gives twice as many hex characters as bytes, 64 for 32, or an empty string when the random
// source fails.
std::string RandomToken(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) return {};
    return Hex(raw.data(), raw.size());
}

// Lengths are compared first, so a different length answers false at once; equal lengths are
// compared in constant time.
bool SameSecret(std::string_view given, std::string_view expected) {
    return given.size() == expected.size() &&
           CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

}  // namespace wxp::program::console
