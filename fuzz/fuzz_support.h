#pragma once
// What every fuzz target shares: a check that stops the run with a message (libFuzzer keeps the
// input that broke it) and the text invariants every reader of outside bytes must keep.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "data/encoding.h"

namespace wxp::fuzz {

inline void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

// Text that went through the reply decoding is valid UTF-8: decoding it again changes nothing.
inline bool IsValidUtf8(std::string_view text) {
    return ReplaceInvalidUtf8(text) == text;
}

}  // namespace wxp::fuzz
