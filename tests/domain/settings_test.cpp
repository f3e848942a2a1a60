/*
 * Tests the parsing of numeric settings and two settings holders, BroadcastSettings and
 * AnsweringSettings: their defaults, which values they refuse, and that listeners hear only real
 * changes. Each recorder turns every callback into a line so a test can compare the whole sequence
 * at once.
 */
#include "domain/settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "domain/answering_settings.h"

namespace wxp::domain {
namespace {

using Lines = std::vector<std::string>;

TEST(SettingsTest, ParseSettingTakesOnlyWholeNumbersInRange) {
    struct Case {
        Setting setting;
        const char* text;
        std::optional<std::int64_t> value;
    };
    // Surrounding whitespace and a leading plus are accepted; intervals must be at least 1 while
    // rounds may be 0; the upper bounds are inclusive and one past them is refused, as is a number
    // too big for 64 bits or a non-ASCII digit.
    const std::vector<Case> cases = {
        {Setting::GroupInterval, "30", 30},
        {Setting::GroupInterval, " +7\t", 7},
        {Setting::GroupInterval, "0", std::nullopt},
        {Setting::FriendInterval, "-1", std::nullopt},
        {Setting::FriendInterval, "", std::nullopt},
        {Setting::FriendInterval, "   ", std::nullopt},
        {Setting::FriendInterval, "+", std::nullopt},
        {Setting::FriendInterval, "1.5", std::nullopt},
        {Setting::FriendInterval, "2 3", std::nullopt},
        {Setting::FriendInterval, "316224000", kMaxIntervalSeconds},
        {Setting::FriendInterval, "316224001", std::nullopt},
        {Setting::GroupRounds, "0", 0},
        {Setting::GroupRounds, "1000000000", kMaxRounds},
        {Setting::FriendRounds, "1000000001", std::nullopt},
        {Setting::FriendRounds, "99999999999999999999", std::nullopt},
        {Setting::FriendRounds, "٣", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseSetting(c.setting, c.text), c.value);
    }
}

class BroadcastSettingsRecorder final : public SettingsListener {
  public:
    void OnNumberChanged(Setting setting, std::int64_t value) override {
        lines.push_back("number " + std::to_string(static_cast<int>(setting)) + "=" +
                        std::to_string(value));
    }
    void OnAutoRemarkChanged(BroadcastList list, bool on) override {
        lines.push_back(std::string(list == BroadcastList::Group ? "group" : "friend") +
                        " remark " + (on ? "on" : "off"));
    }
    void OnBackoffChanged(std::int64_t seconds) override {
        lines.push_back("backoff " + std::to_string(seconds));
    }
    Lines lines;
};

// The window and the terminal hear every change of a broadcast setting, and only changes.
TEST(SettingsTest, BroadcastSettingsRefuseWhatCannotBeUsedAndTellEachChange) {
    BroadcastSettings settings;
    EXPECT_EQ(settings.IntervalSeconds(BroadcastList::Group), 30);
    EXPECT_EQ(settings.Rounds(BroadcastList::Group), 0);
    EXPECT_EQ(settings.IntervalSeconds(BroadcastList::Friend), 30);
    EXPECT_EQ(settings.Rounds(BroadcastList::Friend), 1);
    EXPECT_FALSE(settings.AutoRemark(BroadcastList::Group));
    EXPECT_FALSE(settings.AutoRemark(BroadcastList::Friend));
    EXPECT_EQ(settings.BackoffSeconds(), 60);

    BroadcastSettingsRecorder recorder;
    settings.Listeners().Attach(recorder);
    // Set returns false for a value it cannot use and keeps the old one; an unchanged value
    // returns true but is not told.
    EXPECT_FALSE(settings.Set(Setting::GroupInterval, 0));
    EXPECT_FALSE(settings.Set(Setting::FriendRounds, -1));
    EXPECT_TRUE(settings.Set(Setting::GroupInterval, 30)) << "unchanged, not heard";
    EXPECT_TRUE(settings.Set(Setting::FriendInterval, 5));
    EXPECT_TRUE(settings.Set(Setting::GroupRounds, 3));
    settings.SetAutoRemark(BroadcastList::Friend, true);
    settings.SetAutoRemark(BroadcastList::Friend, true);
    settings.SetBackoffSeconds(60);
    settings.SetBackoffSeconds(120);
    settings.Listeners().Detach(recorder);

    // Settings are logged as their enum values cast to int; the repeated remark and the unchanged
    // backoff of 60 are absent because nothing changed.
    EXPECT_EQ(recorder.lines,
              (Lines{"number 2=5", "number 1=3", "friend remark on", "backoff 120"}));
    EXPECT_EQ(settings.IntervalSeconds(BroadcastList::Group), 30);
    EXPECT_EQ(settings.IntervalSeconds(BroadcastList::Friend), 5);
    EXPECT_EQ(settings.Rounds(BroadcastList::Group), 3);
    EXPECT_EQ(settings.Rounds(BroadcastList::Friend), 1);
    EXPECT_TRUE(settings.AutoRemark(BroadcastList::Friend));
    EXPECT_FALSE(settings.AutoRemark(BroadcastList::Group));
}

class AnsweringRecorder final : public AnsweringSettingsListener {
  public:
    void OnAutoAcceptChanged(bool on) override { lines.push_back(on ? "accept" : "ignore"); }
    void OnGreetingChanged(const std::string& greeting) override {
        lines.push_back("greeting " + greeting);
    }
    Lines lines;
};

TEST(SettingsTest, AnsweringSettingsRefuseABlankGreetingAndTellEachChange) {
    AnsweringSettings answering;
    // Auto-accept starts on, so SetAutoAccept(true) below changes nothing and only "ignore" is
    // heard.
    EXPECT_TRUE(answering.AutoAccept());
    EXPECT_EQ(answering.Greeting(), "你好！");

    AnsweringRecorder recorder;
    answering.Listeners().Attach(recorder);
    answering.SetAutoAccept(true);
    answering.SetAutoAccept(false);
    // Blank greetings, including the full-width space, are refused with EmptyText, while an empty
    // one is accepted and told as "greeting " with nothing after it.
    EXPECT_EQ(answering.SetGreeting("  "), Refusal::EmptyText);
    EXPECT_EQ(answering.SetGreeting("\u3000"), Refusal::EmptyText);
    EXPECT_EQ(answering.Greeting(), "你好！") << "a refused greeting leaves the last one";
    // Setting the current greeting again is accepted but not told.
    EXPECT_EQ(answering.SetGreeting("你好！"), Refusal::None);
    EXPECT_EQ(answering.SetGreeting("欢迎光临"), Refusal::None);
    EXPECT_EQ(answering.SetGreeting(""), Refusal::None) << "empty: no greeting is sent";
    answering.Listeners().Detach(recorder);

    EXPECT_FALSE(answering.AutoAccept());
    EXPECT_EQ(answering.Greeting(), "");
    EXPECT_EQ(recorder.lines, (Lines{"ignore", "greeting 欢迎光临", "greeting "}));
}

}  // namespace
}  // namespace wxp::domain
