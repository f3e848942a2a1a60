#include "program/resume_broadcast.h"

#include "program/program.h"

namespace wxp::program {

void ResumeBroadcast(Program& program, marketing::BroadcastList kind, const KeptBroadcast& kept) {
    RestorePositions(kind, kept, program.Window().model);
    program.ResumeBroadcast(kind, kept.rounds);
}

}  // namespace wxp::program
