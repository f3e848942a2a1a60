/*
 * Decodes Base64 through a 256-entry lookup table built at compile time, turning each four input
 * characters into three output bytes. The last group's output is trimmed by where its lookup
 * stopped, and trailing zero bytes are optionally dropped afterwards.
 */
#include "data/base64.h"

#include <array>

#include "data/text.h"

namespace wxp {
namespace {

// Every byte outside the alphabet maps to -1, which the decoder treats as the end of a group;
// alphabet characters map to their six-bit values 0 to 63.
constexpr std::array<signed char, 256> MakeTable() {
    constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::array<signed char, 256> table{};
    for (auto& v : table) v = -1;
    for (size_t i = 0; i < kAlphabet.size(); ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    return table;
}

constexpr std::array<signed char, 256> kTable = MakeTable();

}  // namespace

std::string Base64Decode(std::string_view text, bool stripTrailingZeros) {
    const std::string clean = ReplaceAll(RemoveSpaces(text), "\r\n", "");
    std::string out;
    out.reserve(clean.size() / 4 * 3 + 3);
    size_t stoppedAt = 4;  // where the lookup of the latest group ended (4 = ran through)
    for (size_t g = 0; g < clean.size(); g += 4) {
        unsigned v[4] = {0, 0, 0, 0};
        stoppedAt = 4;
        for (size_t k = 0; k < 4; ++k) {
            // Missing places of a short last group read as "A", i.e. 0.
            if (g + k >= clean.size()) break;
            const signed char value = kTable[static_cast<unsigned char>(clean[g + k])];
            if (value < 0) {
                stoppedAt = k;
                break;
            }
            v[k] = static_cast<unsigned>(value);
        }
        out.push_back(static_cast<char>((v[0] << 2) | (v[1] >> 4)));
        out.push_back(static_cast<char>(((v[1] & 0x0F) << 4) | (v[2] >> 2)));
        out.push_back(static_cast<char>(((v[2] & 0x03) << 6) | v[3]));
    }
    // Example: "TQ==" reads T=19 and Q=16, then stops at '=' with stoppedAt 2. That gives bytes
    // 77, 0, 0, of which two are dropped, leaving "M".
    if (stoppedAt == 2) {
        out.resize(out.size() - 2);
    } else if (stoppedAt == 3) {
        out.resize(out.size() - 1);
    }
    return stripTrailingZeros ? StripTrailingZeros(out) : out;
}

std::string StripTrailingZeros(std::string_view bytes) {
    // Input made only of zero bytes gives an empty string, since find_last_not_of returns npos.
    const size_t end = bytes.find_last_not_of('\0');
    return end == std::string_view::npos ? std::string() : std::string(bytes.substr(0, end + 1));
}

}  // namespace wxp
