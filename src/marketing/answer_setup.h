#pragma once
// The answering engine's setup over the model: its flows, the friend-request settings, the
// friend list for the people answered.

#include <functional>
#include <string_view>

#include "domain/model.h"
#include "marketing/auto_reply_engine.h"
#include "marketing/opt_out.h"

namespace wxp::marketing {

// The flows the model tries (a snapshot per message), acceptance and the greeting from the
// model's answering settings, accepted friends added to its friend list, remark and group names
// from its lists; `answeredBefore` as given; opt-out keywords answered when `optOuts` is given
// (it must outlive the setup). The model must outlive the setup.
AnswerSetup ModelAnswerSetup(domain::Model& model,
                             std::function<bool(std::string_view)> answeredBefore = {},
                             OptOutList* optOuts = nullptr);

}  // namespace wxp::marketing
