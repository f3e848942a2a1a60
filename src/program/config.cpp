/*
 * Reads configuration text in INI form into a Config record. ParseIni splits the text into
 * entries, each with a section, key, value and line number. Each entry is looked up
 * case-insensitively in a static table of key bindings, whose setter parses the value and either
 * stores it or returns an error text. Every problem becomes a diagnostic prefixed with the source
 * name and usually the line, and a bad value keeps the field's default instead of failing the
 * load. After all entries are applied, a schedule with only one of its days and times keys is
 * dropped. LoadConfig reads the file first and turns a read failure into a refusal.
 */
#include "program/config.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <functional>
#include <optional>
#include <system_error>

#include "data/atomic_file.h"
#include "data/text.h"
#include "domain/settings.h"
#include "program/ini_reader.h"

namespace wxp::program {

namespace {

// Each answer has four accepted spellings, compared without regard to case; any other text, the
// empty string included, gives no value.
std::optional<bool> ParseBool(std::string_view text) {
    for (std::string_view yes : {"true", "yes", "on", "1"})
        if (EqualsNoCase(text, yes)) return true;
    for (std::string_view no : {"false", "no", "off", "0"})
        if (EqualsNoCase(text, no)) return false;
    return std::nullopt;
}

// The whole text must be one non-negative number. For example, "12x" fails the end check, "-3"
// parses but fails the sign check, empty text fails, and a value too large for int fails with
// out_of_range; "007" gives 7.
std::optional<int> ParseCount(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0 || text.empty())
        return std::nullopt;
    return value;
}

// Splits on commas, trims spaces and tabs from both ends of each piece, and drops empty pieces.
// For example, " a, ,b," gives {"a","b"}, and empty text gives an empty list.
std::vector<std::string> SplitTargets(std::string_view text) {
    std::vector<std::string> names;
    while (true) {
        const size_t comma = text.find(',');
        std::string_view piece = text.substr(0, comma);
        while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t'))
            piece.remove_prefix(1);
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t'))
            piece.remove_suffix(1);
        if (!piece.empty()) names.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        // Steps past the comma; the loop ends only once a piece without a following comma has been
        // taken.
        text.remove_prefix(comma + 1);
    }
    return names;
}

// How one key is read into the record. The setter returns an error text, empty on success; on
// error the field keeps its default.
struct KeyBinding {
    std::string_view section;
    std::string_view key;
    // Gets the entry's value and writes straight into the record that ParseConfig is building; the
    // section and key are matched without regard to case.
    std::function<std::string(Config&, std::string_view)> set;
};

// Accepts any value, so an empty value clears the field rather than keeping its default.
auto Text(std::string Config::*field) {
    return [field](Config& c, std::string_view v) {
        c.*field = std::string(v);
        return std::string();
    };
}

// Hosts and the title cannot be blank: an empty host would send requests nowhere.
auto RequiredText(std::string Config::*field) {
    return [field](Config& c, std::string_view v) {
        if (v.empty()) return std::string("must not be empty; the default is kept");
        c.*field = std::string(v);
        return std::string();
    };
}

// Stores the parsed value, or leaves the field alone and says why.
std::string Store(bool& field, std::string_view v) {
    const auto value = ParseBool(v);
    if (!value) return "expected true or false; the default is kept";
    field = *value;
    return {};
}

// Accepts the same values as ParseCount; the field is written only on success.
std::string Store(int& field, std::string_view v) {
    const auto value = ParseCount(v);
    if (!value) return "expected a whole number 0 or more; the default is kept";
    field = *value;
    return {};
}

// Never fails: an empty value gives an empty list.
std::string Store(std::vector<std::string>& field, std::string_view v) {
    field = SplitTargets(v);
    return {};
}

// Delegates to ParseProcessorList; on rejection the field is left as it was.
std::string Store(std::vector<int>& field, std::string_view v) {
    const auto processors = ParseProcessorList(v);
    if (!processors) return "expected processor numbers such as 0,2-3; every processor is used";
    field = *processors;
    return {};
}

auto Processors(std::vector<int> Config::*field) {
    return [field](Config& c, std::string_view v) { return Store(c.*field, v); };
}

auto Count(int Config::*field) {
    return [field](Config& c, std::string_view v) { return Store(c.*field, v); };
}

auto List(std::vector<std::string> Config::*field) {
    return [field](Config& c, std::string_view v) { return Store(c.*field, v); };
}

auto Bool(bool Config::*field) {
    return [field](Config& c, std::string_view v) { return Store(c.*field, v); };
}

// Passes the key name on, so SetPacingKey picks the field and checks the value the same way it
// does for any caller.
auto Pacing(std::string_view key) {
    return [key](Config& c, std::string_view v) { return SetPacingKey(c.pacing, key, v); };
}

// The cap keys in PacedAction order.
constexpr marketing::PacedAction kCapped[] = {
    marketing::PacedAction::Text, marketing::PacedAction::Picture, marketing::PacedAction::Invite,
    marketing::PacedAction::Remark, marketing::PacedAction::Accept};

auto OptOutKeywords() {
    return [](Config& c, std::string_view v) -> std::string {
        const auto keywords = marketing::OptOutSettings::ParseKeywords(v);
        if (!keywords) return "expected keywords joined by |; the default is kept";
        c.optOutKeywords = *keywords;
        return {};
    };
}

// The days and the times of a schedule are two keys; each is checked alone, and the schedule
// counts once both are there (CompleteSchedules).
auto ScheduleDays(ScheduleKeys Config::*field) {
    // An empty value is accepted and clears the days. Only a non-empty value must parse, and
    // whether the pair is complete is checked after all keys in ParseConfig.
    return [field](Config& c, std::string_view v) -> std::string {
        if (!v.empty() && !marketing::BroadcastSchedule::ParseDays(v))
            return "expected days 1-7 as 1-5 or 1,3,5; no schedule";
        (c.*field).days = std::string(v);
        return {};
    };
}

auto ScheduleTimes(ScheduleKeys Config::*field) {
    return [field](Config& c, std::string_view v) -> std::string {
        if (!v.empty() && !marketing::BroadcastSchedule::ParseTimes(v))
            return "expected times HH:MM joined by commas; no schedule";
        (c.*field).times = std::string(v);
        return {};
    };
}

// The interval and rounds read as the window's boxes read them.
auto Checked(BroadcastSettings Config::*which, int BroadcastSettings::*field,
             domain::Setting setting) {
    // The value goes through domain::ParseSetting, the same parser the window's boxes use. The
    // error text is chosen by whether the setting is an interval, whose minimum is 1, or a count.
    return [which, field, setting](Config& c, std::string_view v) {
        const std::optional<std::int64_t> value = domain::ParseSetting(setting, v);
        if (!value)
            return std::string(domain::IsInterval(setting)
                                   ? "expected whole seconds 1 or more; the default is kept"
                                   : "expected a whole number 0 or more; the default is kept");
        c.*which.*field = static_cast<int>(*value);
        return std::string();
    };
}

template <typename T>
auto Broadcast(BroadcastSettings Config::*which, T BroadcastSettings::*field) {
    // Reaches into the nested BroadcastSettings, and the field's type picks the Store overload:
    // the enabled and autoRemark flags use the bool one, and targets uses the list one.
    return [which, field](Config& c, std::string_view v) { return Store(c.*which.*field, v); };
}

const std::vector<KeyBinding>& Bindings() {
    using C = Config;
    using B = BroadcastSettings;
    // Built once on first use. ParseConfig scans it in order and takes the first match, so a
    // section and key listed twice would only ever reach the first binding.
    static const std::vector<KeyBinding> bindings = {
        {"endpoints", "LoginHost", RequiredText(&C::loginHost)},
        {"endpoints", "QrImageHost", RequiredText(&C::qrImageHost)},
        {"endpoints", "DefaultWebHost", RequiredText(&C::defaultWebHost)},
        {"endpoints", "PushHostPrefix", Text(&C::pushHostPrefix)},
        {"endpoints", "FileHostPrefix", Text(&C::fileHostPrefix)},
        {"endpoints", "AllowedDomains", List(&C::allowedDomains)},
        {"app", "AppTitle", RequiredText(&C::appTitle)},
        {"app", "HistoryDays", Count(&C::historyDays)},
        {"app", "ResumeWork", Bool(&C::resumeWork)},
        {"app", "KeepSession", Bool(&C::keepSession)},
        {"app", "OnScanNeeded", Text(&C::onScanNeeded)},
        {"app", "MetricsListen", Text(&C::metricsListen)},
        {"app", "CpuAffinity", Processors(&C::cpuAffinity)},
        {"app", "MetricsToken", Text(&C::metricsToken)},
        {"console", "Listen", Text(&C::consoleListen)},
        {"console", "Cert", Text(&C::consoleCert)},
        {"console", "Key", Text(&C::consoleKey)},
        {"network", "CaFile", Text(&C::caFile)},
        {"network", "Proxy", Text(&C::proxy)},
        {"marketing", "AutoReply", Bool(&C::autoReply)},
        {"marketing", "AutoAcceptFriends", Bool(&C::autoAcceptFriends)},
        {"marketing", "Greeting", Text(&C::greeting)},
        {"marketing", "GroupBroadcast", Broadcast(&C::groupBroadcast, &B::enabled)},
        {"marketing", "GroupAutoRemark", Broadcast(&C::groupBroadcast, &B::autoRemark)},
        {"marketing", "GroupInterval",
         Checked(&C::groupBroadcast, &B::intervalSeconds, domain::Setting::GroupInterval)},
        {"marketing", "GroupCycles",
         Checked(&C::groupBroadcast, &B::rounds, domain::Setting::GroupRounds)},
        {"marketing", "GroupTargets", Broadcast(&C::groupBroadcast, &B::targets)},
        {"marketing", "FriendBroadcast", Broadcast(&C::friendBroadcast, &B::enabled)},
        {"marketing", "FriendAutoRemark", Broadcast(&C::friendBroadcast, &B::autoRemark)},
        {"marketing", "FriendInterval",
         Checked(&C::friendBroadcast, &B::intervalSeconds, domain::Setting::FriendInterval)},
        {"marketing", "FriendCycles",
         Checked(&C::friendBroadcast, &B::rounds, domain::Setting::FriendRounds)},
        {"marketing", "FriendTargets", Broadcast(&C::friendBroadcast, &B::targets)},
        {"pacing", "Jitter", Pacing("Jitter")},
        {"pacing", "DailyText", Pacing("DailyText")},
        {"pacing", "DailyPicture", Pacing("DailyPicture")},
        {"pacing", "DailyInvite", Pacing("DailyInvite")},
        {"pacing", "DailyRemark", Pacing("DailyRemark")},
        {"pacing", "DailyAccept", Pacing("DailyAccept")},
        {"pacing", "QuietHours", Pacing("QuietHours")},
        {"pacing", "BackoffSeconds", Pacing("BackoffSeconds")},
        {"pacing", "PerFriendDaily", Pacing("PerFriendDaily")},
        {"optout", "Keywords", OptOutKeywords()},
        {"optout", "Reply", Text(&C::optOutReply)},
        {"schedule", "GroupDays", ScheduleDays(&C::groupSchedule)},
        {"schedule", "GroupTimes", ScheduleTimes(&C::groupSchedule)},
        {"schedule", "FriendDays", ScheduleDays(&C::friendSchedule)},
        {"schedule", "FriendTimes", ScheduleTimes(&C::friendSchedule)},
    };
    return bindings;
}

// Formats "source:line: text", such as "wxpilot.ini:12: HistoryDays: ...".
std::string Located(std::string_view source, int line, std::string_view text) {
    return std::string(source) + ':' + std::to_string(line) + ": " + std::string(text);
}

}  // namespace

std::optional<bool> ParseConfigBool(std::string_view text) {
    return ParseBool(text);
}

std::optional<std::vector<int>> ParseProcessorList(std::string_view text) {
    // Far above any machine's count; it only keeps a typo from asking for a huge range.
    constexpr int kHighestProcessor = 4095;
    std::vector<int> processors;
    // Each comma-separated item is a number or a range "first-last". For example, "0,2-3" gives
    // {0,2,3}. "3-1", "2-" and "-2" are rejected, the last two because one side is empty.
    for (const std::string& item : SplitTargets(text)) {
        const std::size_t dash = item.find('-');
        const auto first = ParseCount(std::string_view(item).substr(0, dash));
        const auto last =
            dash == std::string::npos ? first : ParseCount(std::string_view(item).substr(dash + 1));
        // A single number counts as a range from itself to itself.
        if (!first || !last || *first > *last || *last > kHighestProcessor) return std::nullopt;
        for (int p = *first; p <= *last; ++p) {
            // An overlap such as "0-3,2" rejects the whole list rather than being merged.
            if (std::find(processors.begin(), processors.end(), p) != processors.end())
                return std::nullopt;
            processors.push_back(p);
        }
    }
    // A list that is empty or made only of commas is refused.
    if (processors.empty()) return std::nullopt;
    return processors;
}

std::string SetPacingKey(marketing::PacingSettings& settings, std::string_view key,
                         std::string_view value) {
    // Handled before the number is parsed because its value is a time range. An empty value
    // removes the quiet hours instead of being an error.
    if (EqualsNoCase(key, "QuietHours")) {
        if (value.empty()) {
            settings.quietHours.reset();
            return {};
        }
        const auto quiet = marketing::QuietHours::Parse(value);
        if (!quiet) return "expected HH:MM-HH:MM; the default is kept";
        settings.quietHours = *quiet;
        return {};
    }
    // Parsed once for every remaining key; each branch applies its own range.
    const std::optional<int> number = ParseCount(value);
    if (EqualsNoCase(key, "Jitter")) {
        if (!number || *number > 100) return "expected a percentage 0 to 100; the default is kept";
        settings.jitterPercent = *number;
        return {};
    }
    if (EqualsNoCase(key, "PerFriendDaily")) {
        if (!number) return "expected a whole number 0 or more; the default is kept";
        settings.perFriendDaily = *number;
        return {};
    }
    if (EqualsNoCase(key, "BackoffSeconds")) {
        // A backoff of zero seconds is refused, unlike the other counts.
        if (!number || *number == 0)
            return "expected a whole number 1 or more; the default is kept";
        settings.backoffSeconds = *number;
        return {};
    }
    for (const marketing::PacedAction kind : kCapped) {
        if (!EqualsNoCase(key, marketing::DailyLimitName(kind))) continue;
        if (!number) return "expected a whole number 0 or more; the default is kept";
        // The daily limits are indexed by the action's enum value, and kCapped lists the actions
        // in that order.
        settings.dailyLimits[static_cast<std::size_t>(kind)] = *number;
        return {};
    }
    return "unknown pacing key";
}

// Gives each pacing key with its current value as text, under names SetPacingKey accepts. Unset
// quiet hours come out as an empty value, which SetPacingKey reads back as clearing them.
std::vector<std::pair<std::string, std::string>> PacingKeys(
    const marketing::PacingSettings& settings) {
    std::vector<std::pair<std::string, std::string>> keys;
    keys.emplace_back("Jitter", std::to_string(settings.jitterPercent));
    for (const marketing::PacedAction kind : kCapped)
        keys.emplace_back(marketing::DailyLimitName(kind),
                          std::to_string(settings.DailyLimit(kind)));
    keys.emplace_back("QuietHours", settings.quietHours ? settings.quietHours->ToText() : "");
    keys.emplace_back("BackoffSeconds", std::to_string(settings.backoffSeconds));
    keys.emplace_back("PerFriendDaily", std::to_string(settings.perFriendDaily));
    return keys;
}

ConfigLoad ParseConfig(std::string_view text, std::string_view sourceName) {
    ConfigLoad load;
    // Set because text was supplied; only LoadConfig can report a missing file.
    load.fileFound = true;
    IniParse ini = ParseIni(text, sourceName);
    // The INI reader's own diagnostics come first, ahead of those about keys and values.
    load.diagnostics = std::move(ini.diagnostics);

    for (const IniEntry& entry : ini.entries) {
        const KeyBinding* binding = nullptr;
        for (const KeyBinding& candidate : Bindings()) {
            if (EqualsNoCase(candidate.section, entry.section) &&
                EqualsNoCase(candidate.key, entry.key)) {
                binding = &candidate;
                break;
            }
        }
        // A misspelt key would otherwise be silently ignored, leaving the user puzzled why the
        // setting has no effect.
        if (binding == nullptr) {
            load.diagnostics.push_back(Located(
                sourceName, entry.line,
                "unknown key " + entry.key + " in section [" + entry.section + "]; ignored"));
            continue;
        }
        // An error leaves the field as it was, so later entries and the defaults still apply.
        const std::string error = binding->set(load.config, entry.value);
        if (!error.empty())
            load.diagnostics.push_back(Located(sourceName, entry.line, entry.key + ": " + error));
    }
    // Runs after all entries because the two keys may appear in any order.
    for (const auto& [name, keys] : {std::pair{"Group", &load.config.groupSchedule},
                                     std::pair{"Friend", &load.config.friendSchedule}}) {
        // Both set or both empty is consistent. For example, GroupDays=1-5 without GroupTimes
        // gives a diagnostic, and groupSchedule is reset to empty. The diagnostic has no line
        // number because it concerns two keys.
        if (keys->days.empty() == keys->times.empty()) continue;
        load.diagnostics.push_back(std::string(sourceName) + ": [schedule] " + name + "Days and " +
                                   name + "Times go together; no schedule");
        *keys = {};
    }
    return load;
}

ConfigLoad LoadConfig(const std::filesystem::path& file, ConfigSource source) {
    int error = 0;
    // The read is capped at kSmallFileLimit, and the reason for a failure comes back through
    // `error`.
    const std::optional<std::string> text = ReadWholeFile(file.string(), kSmallFileLimit, &error);
    // A missing file in the data directory is not a problem: the result is a ConfigLoad as
    // constructed, with no diagnostics.
    if (!text && error == ENOENT && source == ConfigSource::DataDir) return ConfigLoad{};
    if (!text) {
        ConfigLoad refused;
        // A missing file named from another source is refused with "not found" and fileFound
        // false. Any other read failure marks the file as found and gives the reason.
        refused.fileFound = error != ENOENT;
        refused.refusal =
            file.string() + ": " +
            (error == ENOENT ? std::string("not found")
                             : "cannot be read (" + ReadErrorText(error, kSmallFileLimit) + ")");
        return refused;
    }
    return ParseConfig(*text, file.string());
}

}  // namespace wxp::program
