#include "program/state_window.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "domain/model.h"
#include "program/config.h"
#include "program/state_file.h"
#include "state/window_state.h"

namespace wxp::program {

namespace {

// A setting control and its key in [marketing].
struct BoolKey {
    std::string_view key;
    state::BoolControl state::WindowState::*control;
};
struct TextKey {
    std::string_view key;
    state::TextControl state::WindowState::*control;
    std::optional<domain::Setting> setting;  // a number the broadcasts work with
};

constexpr BoolKey kBoolKeys[] = {
    {"AutoAcceptFriends", &state::WindowState::autoAcceptFriends},
    {"GroupAutoRemark", &state::WindowState::groupAutoRemark},
    {"FriendAutoRemark", &state::WindowState::friendAutoRemark},
};

// The interval and rounds boxes are kept as the text they show.
const TextKey kTextKeys[] = {
    {"Greeting", &state::WindowState::greeting, std::nullopt},
    {"GroupInterval", &state::WindowState::groupInterval, domain::Setting::GroupInterval},
    {"GroupCycles", &state::WindowState::groupCycles, domain::Setting::GroupRounds},
    {"FriendInterval", &state::WindowState::friendInterval, domain::Setting::FriendInterval},
    {"FriendCycles", &state::WindowState::friendCycles, domain::Setting::FriendRounds},
};

struct BroadcastKeys {
    std::string_view targets;
    std::string_view position;
    std::string_view contentPosition;
    std::string_view rounds;
    std::string_view running;
};

const BroadcastKeys& KeysOf(marketing::BroadcastList kind) {
    static constexpr BroadcastKeys kGroup{"GroupTargets", "GroupPosition", "GroupContentPosition",
                                          "GroupRounds", "GroupBroadcast"};
    static constexpr BroadcastKeys kFriend{"FriendTargets", "FriendPosition",
                                           "FriendContentPosition", "FriendRounds",
                                           "FriendBroadcast"};
    return kind == marketing::BroadcastList::Group ? kGroup : kFriend;
}

constexpr std::string_view kAutoReplyKey = "AutoReply";

std::int64_t NumberOr0(const StateFile& file, std::string_view section, std::string_view key) {
    const std::optional<std::string> text = file.Get(section, key);
    if (!text) return 0;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    // Negative or past its list is for the resume to find (and say), not a silent 0.
    if (ec != std::errc() || end != text->data() + text->size()) return 0;
    return value;
}

bool BoolOrFalse(const StateFile& file, std::string_view section, std::string_view key) {
    const std::optional<std::string> text = file.Get(section, key);
    return text && ParseConfigBool(*text).value_or(false);
}

std::string_view BoolText(bool value) {
    return value ? "true" : "false";
}

}  // namespace

void KeepSettings(const state::WindowState& window, StateFile& file) {
    for (const BoolKey& k : kBoolKeys)
        file.Set(kMarketingSection, k.key, BoolText((window.*k.control).Get()));
    for (const TextKey& k : kTextKeys)
        file.Set(kMarketingSection, k.key, (window.*k.control).Get());
}

void RestoreSettings(const StateFile& file, state::WindowState& window) {
    for (const BoolKey& k : kBoolKeys) {
        const std::optional<std::string> text = file.Get(kMarketingSection, k.key);
        if (!text) continue;
        if (const std::optional<bool> value = ParseConfigBool(*text))
            (window.*k.control).Set(*value);
    }
    for (const TextKey& k : kTextKeys) {
        std::optional<std::string> text = file.Get(kMarketingSection, k.key);
        if (!text) continue;
        // Said here, naming the file: the box's own refusal would blame the user's typing.
        if (k.setting && !domain::ParseSetting(*k.setting, *text)) {
            window.notices.Publish(domain::notice::KeptSettingRefused{*k.setting, *text});
            continue;
        }
        (window.*k.control).Set(std::move(*text));
    }
}

void KeepTargets(marketing::BroadcastList kind, const std::vector<std::string>& names,
                 StateFile& file) {
    file.SetList(kMarketingSection, KeysOf(kind).targets, names);
}

std::vector<std::string> KeptTargets(const StateFile& file, marketing::BroadcastList kind) {
    return file.GetList(kMarketingSection, KeysOf(kind).targets);
}

void KeepWork(const KeptWork& work, StateFile& file) {
    for (const marketing::BroadcastList kind :
         {marketing::BroadcastList::Group, marketing::BroadcastList::Friend}) {
        const BroadcastKeys& keys = KeysOf(kind);
        const KeptBroadcast& kept = work.Of(kind);
        file.Set(kPositionsSection, keys.position, std::to_string(kept.position));
        file.Set(kPositionsSection, keys.contentPosition, std::to_string(kept.contentPosition));
        file.Set(kPositionsSection, keys.rounds, std::to_string(kept.rounds));
    }
    file.Set(kRunningSection, kAutoReplyKey, BoolText(work.autoReply));
    for (const marketing::BroadcastList kind :
         {marketing::BroadcastList::Group, marketing::BroadcastList::Friend})
        file.Set(kRunningSection, KeysOf(kind).running, BoolText(work.Of(kind).running));
}

KeptWork ReadKeptWork(const StateFile& file) {
    KeptWork work;
    for (const marketing::BroadcastList kind :
         {marketing::BroadcastList::Group, marketing::BroadcastList::Friend}) {
        const BroadcastKeys& keys = KeysOf(kind);
        KeptBroadcast& kept = work.Of(kind);
        kept.position = NumberOr0(file, kPositionsSection, keys.position);
        kept.contentPosition = NumberOr0(file, kPositionsSection, keys.contentPosition);
        kept.rounds = NumberOr0(file, kPositionsSection, keys.rounds);
        kept.running = BoolOrFalse(file, kRunningSection, keys.running);
    }
    work.autoReply = BoolOrFalse(file, kRunningSection, kAutoReplyKey);
    return work;
}

void RestorePositions(marketing::BroadcastList kind, const KeptBroadcast& kept,
                      domain::Model& model) {
    domain::RunPosition position = model.Run(kind).Position();
    position.target = kept.position;
    position.content = kept.contentPosition;
    position.rounds = kept.rounds;
    model.Run(kind).Set(position);
}

KeptBroadcast CurrentPositions(marketing::BroadcastList kind, const domain::Model& model) {
    const domain::RunPosition position = model.Run(kind).Position();
    KeptBroadcast kept;
    kept.position = position.target;
    kept.contentPosition = position.content;
    kept.rounds = position.rounds;
    return kept;
}

}  // namespace wxp::program
