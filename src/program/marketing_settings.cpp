/*
 * Copies the configured marketing settings into the model and ticks a broadcast's targets in a
 * contact list.
 */
#include "program/marketing_settings.h"

namespace wxp::program {

void ApplyMarketingSettings(const Config& config, domain::Model& model) {
    model.answering.SetAutoAccept(config.autoAcceptFriends);
    model.answering.SetGreeting(config.greeting);
    // Runs both broadcasts through one body; `group` picks the group or friend setting key, so
    // each list gets its own interval and rounds.
    for (const auto& [list, settings] :
         {std::pair{domain::BroadcastList::Group, &config.groupBroadcast},
          std::pair{domain::BroadcastList::Friend, &config.friendBroadcast}}) {
        const bool group = list == domain::BroadcastList::Group;
        model.settings.SetAutoRemark(list, settings->autoRemark);
        model.settings.Set(group ? domain::Setting::GroupInterval : domain::Setting::FriendInterval,
                           settings->intervalSeconds);
        model.settings.Set(group ? domain::Setting::GroupRounds : domain::Setting::FriendRounds,
                           settings->rounds);
    }
}

std::vector<std::string> TickTargets(const BroadcastSettings& settings, domain::ContactList& list) {
    // Ticking all returns no missing names, since no target is then looked up by name.
    if (settings.TicksAll()) {
        list.TickAll();
        return {};
    }
    return list.TickNames(settings.targets);
}

}  // namespace wxp::program
