#include "program/marketing_settings.h"

#include "state/window_state.h"

namespace wxp::program {

void ApplyMarketingSettings(const Config& config, state::WindowState& window) {
    window.autoAcceptFriends.Set(config.autoAcceptFriends);
    window.greeting.Set(config.greeting);
    window.groupAutoRemark.Set(config.groupBroadcast.autoRemark);
    window.groupInterval.SetNumber(config.groupBroadcast.intervalSeconds);
    window.groupCycles.SetNumber(config.groupBroadcast.rounds);
    window.friendAutoRemark.Set(config.friendBroadcast.autoRemark);
    window.friendInterval.SetNumber(config.friendBroadcast.intervalSeconds);
    window.friendCycles.SetNumber(config.friendBroadcast.rounds);
}

std::vector<std::string> TickTargets(const BroadcastSettings& settings, domain::ContactList& list) {
    if (settings.TicksAll()) {
        list.TickAll();
        return {};
    }
    return list.TickNames(settings.targets);
}

}  // namespace wxp::program
