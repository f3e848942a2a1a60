#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "program/state_window.h"

namespace wxp::program {

class Program;

// More rounds than any run completes; a kept count above it was not written by the program.
inline constexpr std::int64_t kMaxKeptRounds = 1'000'000'000;

// `kept` fitted to the lists it resumes on: a target or content position outside its list
// (negative, past the end, huge) starts the round from its first target (and first content), a
// round count out of range (negative, huge) starts the run's first round. `fixed` says whether
// anything had to change.
KeptBroadcast FitKeptPositions(const KeptBroadcast& kept, std::size_t targetRows,
                               std::size_t contentRows, bool& fixed);

// Starts a broadcast again after a restart, from the target, content and round it was at when
// the state was kept, as if it had never stopped; from the start of its round, saying so
// (notice::KeptPositionOutOfRange), when those do not fit its lists.
void ResumeBroadcast(Program& program, marketing::BroadcastList kind, const KeptBroadcast& kept);

}  // namespace wxp::program
