#pragma once

#include <string>
#include <vector>

#include "domain/contacts.h"
#include "domain/model.h"
#include "program/config.h"

namespace wxp::program {

// Puts the configured marketing settings into the model, where the workers read them: friend
// acceptance, the greeting, and each broadcast's auto-remark, interval and rounds. Starting the
// broadcasts and ticking the targets wait for a completed login.
void ApplyMarketingSettings(const Config& config, domain::Model& model);

// Ticks the contacts whose name is one of `settings.targets` (every contact for a lone "*").
// Returns the target names that no contact bears.
std::vector<std::string> TickTargets(const BroadcastSettings& settings, domain::ContactList& list);

}  // namespace wxp::program
