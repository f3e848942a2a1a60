#include "program/resume_broadcast.h"

#include "marketing/friend_broadcast.h"
#include "marketing/group_broadcast.h"
#include "program/program.h"

namespace wxp::program {

namespace {

// A position that names a row of a list of `rows` rows; an empty list has row 0 all the same
// (the broadcast steps over it).
bool NamesRow(std::int64_t position, std::size_t rows) {
    return position >= 0 && static_cast<std::uint64_t>(position) < std::max<std::size_t>(rows, 1);
}

}  // namespace

KeptBroadcast FitKeptPositions(const KeptBroadcast& kept, std::size_t targetRows,
                               std::size_t contentRows, bool& fixed) {
    KeptBroadcast fitted = kept;
    if (kept.rounds < 0 || kept.rounds > kMaxKeptRounds) {
        fitted.rounds = 0;
        fitted.position = 0;
    }
    if (!NamesRow(kept.position, targetRows)) fitted.position = 0;
    if (!NamesRow(kept.contentPosition, contentRows)) fitted.contentPosition = 0;
    fixed = !(fitted == kept);
    return fitted;
}

void ResumeBroadcast(Program& program, marketing::BroadcastList kind, const KeptBroadcast& kept) {
    domain::Model& model = program.Model();
    bool fixed = false;
    const KeptBroadcast fitted =
        FitKeptPositions(kept, model.Contacts(kind).Count(), model.Contents(kind).Count(), fixed);
    if (fixed) model.notices.Publish(domain::notice::KeptPositionOutOfRange{kind});
    RestorePositions(kind, fitted, model);
    program.ResumeBroadcast(kind, fitted.rounds);
}

}  // namespace wxp::program
