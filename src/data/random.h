#pragma once

#include <cstdint>
#include <string>

// Random numbers for request parameters and message ids. They need to vary, not to be secret:
// each call reads the processor's time-stamp counter through one LCG step, with no stored seed.
namespace wxp {

// A whole number from lower to upper, both included. An upper bound of 0 means 2147483647.
// Only 15 random bits exist, so wide ranges reach their first 32768 values only.
long RandomInRange(long lower, long upper);

// The same computation from a given counter value (what RandomInRange does with the counter).
long RandomInRangeFrom(std::uint32_t counter, long lower, long upper);

// `count` decimal digits (empty for count <= 0). Kind 0: any digit; kind 1: odd digits;
// any other kind: even digits.
std::string RandomDigits(long count, int kind = 0);

}  // namespace wxp
