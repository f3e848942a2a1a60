#include "program/marketing_settings.h"

#include <unordered_set>

#include "state/contact_row.h"
#include "state/window_state.h"

namespace wxp::program {

void ApplyMarketingSettings(const Config& config, state::WindowState& window) {
    window.autoAcceptFriends.Set(config.autoAcceptFriends);
    window.greeting.Set(config.greeting);
    window.groupAutoRemark.Set(config.groupBroadcast.autoRemark);
    window.groupInterval.SetNumber(config.groupBroadcast.intervalSeconds);
    window.groupCycles.SetNumber(config.groupBroadcast.cycles);
    window.friendAutoRemark.Set(config.friendBroadcast.autoRemark);
    window.friendInterval.SetNumber(config.friendBroadcast.intervalSeconds);
    window.friendCycles.SetNumber(config.friendBroadcast.cycles);
}

std::vector<std::string> TickTargets(const BroadcastSettings& settings, state::TableModel& list) {
    if (settings.TicksAll()) {
        list.TickAll();
        return {};
    }
    // One pass over the list, so thousands of friends cost no more than reading them once.
    const std::unordered_set<std::string> wanted(settings.targets.begin(), settings.targets.end());
    std::unordered_set<std::string> found;
    const std::size_t rows = list.RowCount();
    for (std::size_t row = 0; row < rows; ++row) {
        std::string name = list.Cell(row, state::ContactRow::kName);
        if (!wanted.contains(name)) continue;
        list.SetTicked(row, true);
        found.insert(std::move(name));
    }
    std::vector<std::string> missing;
    for (const std::string& name : settings.targets)
        if (!found.contains(name)) missing.push_back(name);
    return missing;
}

}  // namespace wxp::program
