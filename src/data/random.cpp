/*
 * Turns one read of a hardware or clock counter into a bounded number. RandomDigits calls
 * RandomInRange once per digit, and nothing is stored between calls.
 */
#include "data/random.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#else
#include <chrono>
#endif

namespace wxp {
namespace {

std::uint32_t CounterLow32() {
#if defined(__x86_64__) || defined(__i386__)
    // Only the low 32 bits of the time-stamp counter are kept; these change fastest.
    return static_cast<std::uint32_t>(__rdtsc());
#else
    // Other processors use the low bits of the steady clock's tick count.
    return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

}  // namespace

long RandomInRangeFrom(std::uint32_t counter, long lower, long upper) {
    // One LCG step on the counter; bits 16 to 30 of the product give r in 0..32767.
    const std::uint32_t r = ((counter * 214013u + 2531011u) >> 16) & 0x7FFFu;
    if (upper == 0) upper = 2147483647;
    // The span is computed in unsigned 32-bit arithmetic, e.g. 0..9 gives 10; the full range
    // -2147483648..2147483647 wraps to 0.
    const auto span = static_cast<std::uint32_t>(upper - lower + 1);
    // A span of 0 is the full 32-bit range (2^32 values): every r fits as it is. Taking it
    // literally would divide by zero.
    const std::uint32_t offset = span == 0 ? r : r % span;
    return lower + static_cast<long>(offset);
}

long RandomInRange(long lower, long upper) {
    return RandomInRangeFrom(CounterLow32(), lower, upper);
}

std::string RandomDigits(long count, int kind) {
    static constexpr char kOdd[] = "13579";
    static constexpr char kEven[] = "02468";
    std::string out;
    if (count <= 0) return out;
    out.reserve(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i) {
        if (kind == 0) {
            out.push_back(static_cast<char>('0' + RandomInRange(0, 9)));
        } else {
            // pick is 0..4 and indexes the five digits of the chosen table.
            const long pick = RandomInRange(1, 5) - 1;
            out.push_back(kind == 1 ? kOdd[pick] : kEven[pick]);
        }
    }
    return out;
}

}  // namespace wxp
