#pragma once

#include <string>
#include <vector>

#include "domain/contacts.h"
#include "program/config.h"

namespace wxp::state {
class WindowState;
}  // namespace wxp::state

namespace wxp::program {

// Puts the configured marketing settings into the window's controls, where the workers read
// them: the friend-acceptance box, the greeting, and each broadcast's auto-remark box, interval
// and rounds. The broadcast boxes themselves and the targets wait for a completed login.
void ApplyMarketingSettings(const Config& config, state::WindowState& window);

// Ticks the contacts whose name is one of `settings.targets` (every contact for a lone "*").
// Returns the target names that no contact bears.
std::vector<std::string> TickTargets(const BroadcastSettings& settings, domain::ContactList& list);

}  // namespace wxp::program
