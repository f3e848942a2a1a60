#pragma once

#include "program/state_window.h"

namespace wxp::program {

class Program;

// Starts a broadcast again after a restart, from the target, content and round it was at when
// the state was kept, as if it had never stopped.
void ResumeBroadcast(Program& program, marketing::BroadcastList kind, const KeptBroadcast& kept);

}  // namespace wxp::program
