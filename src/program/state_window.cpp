/*
 * Maps the model's settings, the broadcast targets, the run positions and the running flags to and
 * from text keys in three state file sections. The Keep functions write values as text.
 * RestoreSettings changes a setting only when its key is present and reads. ReadKeptWork fills
 * defaults for anything missing or unreadable. Reading is separate from applying: ReadKeptWork
 * returns plain KeptWork values, and RestorePositions later copies one KeptBroadcast into the
 * model's run. Key-name tables shared by both directions keep the names in step.
 */
#include "program/state_window.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "domain/model.h"
#include "program/config.h"
#include "program/state_file.h"

namespace wxp::program {

namespace {

// The model's settings and their keys in [marketing].
struct AutoRemarkKey {
    std::string_view key;
    domain::BroadcastList list;
};
constexpr std::string_view kAutoAcceptKey = "AutoAcceptFriends";
constexpr std::string_view kGreetingKey = "Greeting";
// KeepSettings and RestoreSettings walk this same table, so the key written for a list is the key
// read back for it.
constexpr AutoRemarkKey kAutoRemarkKeys[] = {
    {"GroupAutoRemark", domain::BroadcastList::Group},
    {"FriendAutoRemark", domain::BroadcastList::Friend},
};
struct NumberKey {
    std::string_view key;
    domain::Setting setting;
};
// The Cycles keys hold the model's configured Rounds settings. The Rounds keys that KeysOf gives,
// in the positions section, hold rounds already completed instead.
constexpr NumberKey kNumberKeys[] = {
    {"GroupInterval", domain::Setting::GroupInterval},
    {"GroupCycles", domain::Setting::GroupRounds},
    {"FriendInterval", domain::Setting::FriendInterval},
    {"FriendCycles", domain::Setting::FriendRounds},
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
    // Any kind other than Group gets the friend keys.
    return kind == marketing::BroadcastList::Group ? kGroup : kFriend;
}

constexpr std::string_view kAutoReplyKey = "AutoReply";

std::int64_t NumberOr0(const StateFile& file, std::string_view section, std::string_view key) {
    const std::optional<std::string> text = file.Get(section, key);
    if (!text) return 0;
    std::int64_t value = 0;
    // from_chars accepts a leading minus but no spaces or plus sign, so "-3" gives -3 while " 12"
    // and "+12" give 0.
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    // Negative or past its list is for the resume to find (and say), not a silent 0.
    if (ec != std::errc() || end != text->data() + text->size()) return 0;
    return value;
}

bool BoolOrFalse(const StateFile& file, std::string_view section, std::string_view key) {
    const std::optional<std::string> text = file.Get(section, key);
    // A value that ParseConfigBool does not read counts as false, the same as a missing key.
    return text && ParseConfigBool(*text).value_or(false);
}

std::string_view BoolText(bool value) {
    return value ? "true" : "false";
}

}  // namespace

void KeepSettings(const domain::Model& model, StateFile& file) {
    file.Set(kMarketingSection, kAutoAcceptKey, BoolText(model.answering.AutoAccept()));
    for (const AutoRemarkKey& k : kAutoRemarkKeys)
        file.Set(kMarketingSection, k.key, BoolText(model.settings.AutoRemark(k.list)));
    file.Set(kMarketingSection, kGreetingKey, model.answering.Greeting());
    for (const NumberKey& k : kNumberKeys)
        file.Set(kMarketingSection, k.key, std::to_string(model.settings.Get(k.setting)));
}

void RestoreSettings(const StateFile& file, domain::Model& model) {
    // A missing key and an unreadable value both give nullopt, so either one leaves the model's
    // flag as it is.
    const auto flag = [&](std::string_view key) -> std::optional<bool> {
        const std::optional<std::string> text = file.Get(kMarketingSection, key);
        return text ? ParseConfigBool(*text) : std::nullopt;
    };
    if (const std::optional<bool> on = flag(kAutoAcceptKey)) model.answering.SetAutoAccept(*on);
    for (const AutoRemarkKey& k : kAutoRemarkKeys)
        if (const std::optional<bool> on = flag(k.key)) model.settings.SetAutoRemark(k.list, *on);
    // A blank greeting is refused by the model and the default stays.
    if (std::optional<std::string> greeting = file.Get(kMarketingSection, kGreetingKey))
        model.answering.SetGreeting(std::move(*greeting));
    for (const NumberKey& k : kNumberKeys) {
        const std::optional<std::string> text = file.Get(kMarketingSection, k.key);
        if (!text) continue;
        // Said here, naming the file: the box's own refusal would blame the user's typing.
        const std::optional<std::int64_t> value = domain::ParseSetting(k.setting, *text);
        // A refused number publishes a notice with the raw text and leaves the setting unchanged;
        // the loop goes on with the remaining keys.
        if (!value) {
            model.notices.Publish(domain::notice::KeptSettingRefused{k.setting, *text});
            continue;
        }
        model.settings.Set(k.setting, *value);
    }
}

void KeepTargets(marketing::BroadcastList kind, const std::vector<std::string>& names,
                 StateFile& file) {
    // Stored through SetList under the kind's targets key, and KeptTargets reads the same key back
    // with GetList.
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
        // Values are written as decimal text that NumberOr0 reads back unchanged: position 42 is
        // stored as "42" and read as 42.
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
    // Starts from the defaults, so any key that NumberOr0 or BoolOrFalse cannot read stays 0 or
    // false.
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
    // Starts from the run's current position, so any RunPosition fields other than these three
    // keep their values.
    domain::RunPosition position = model.Run(kind).Position();
    position.target = kept.position;
    position.content = kept.contentPosition;
    position.rounds = kept.rounds;
    model.Run(kind).Set(position);
}

KeptBroadcast CurrentPositions(marketing::BroadcastList kind, const domain::Model& model) {
    const domain::RunPosition position = model.Run(kind).Position();
    // This is the inverse of RestorePositions: target, content and rounds come back as position,
    // contentPosition and rounds.
    KeptBroadcast kept;
    kept.position = position.target;
    kept.contentPosition = position.content;
    kept.rounds = position.rounds;
    return kept;
}

}  // namespace wxp::program
