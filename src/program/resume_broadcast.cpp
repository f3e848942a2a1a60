#include "program/resume_broadcast.h"

#include "program/program.h"

namespace wxp::program {

void ResumeBroadcast(Program& program, BroadcastKind kind, const KeptBroadcast& kept) {
    RestorePositions(kind, kept, program.Window());
    // The box's tick is the only start the broadcasts offer so far, and it begins a fresh run at
    // the first target and round 0: the positions put back above are not kept by it yet.
    if (kind == BroadcastKind::Group)
        program.SetGroupBroadcast(true);
    else
        program.SetFriendBroadcast(true);
}

}  // namespace wxp::program
