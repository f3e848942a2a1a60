/*
 * Tests the window's controls and their links to the domain model. Each control is found by its
 * layout name, with the right kind and initial value, and lists carry their column titles and
 * widths. The start button follows the model's answering state as Running changes it, the prompt
 * box appends text and measures wide characters as two bytes, and text boxes parse numbers
 * strictly. Interval and rounds boxes refuse what cannot be used, write a refusal line to the
 * prompt, and leave both the box and the model's broadcast settings unchanged.
 */
#include "views/window_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

namespace wxp::views {
namespace {

TEST(WindowStateTest, ControlsCarryLayoutNamesAndInitialValues) {
    domain::Model windowModel;
    WindowState window{windowModel};
    struct BoolCase {
        const char* name;
        bool initial;
    };
    for (const BoolCase& c :
         {BoolCase{"开始按钮", true}, BoolCase{"a_同意加好友选择框", true},
          BoolCase{"b_开启选择框", false}, BoolCase{"b_自动删除发送失败的群选择框", false},
          BoolCase{"c_开启选择框", false}, BoolCase{"c_自动删除发送失败的群选择框", false}}) {
        // FindAs returns null both for an unknown name and for a control of another kind, as the
        // wrong-kind check below shows.
        auto* control = window.FindAs<BoolControl>(c.name);
        ASSERT_NE(control, nullptr) << c.name;
        EXPECT_EQ(control->Get(), c.initial) << c.name;
    }
    struct TextCase {
        const char* name;
        const char* initial;
    };
    for (const TextCase& c : {TextCase{"微信账户标签", "请先扫描上面的二维码登录"},
                              TextCase{"a_发送消息编辑框", "你好！"},
                              TextCase{"b_发送间隔时间", "30"}, TextCase{"b_循环次数", "0"},
                              TextCase{"c_发送间隔时间", "30"}, TextCase{"c_循环次数", "1"}}) {
        auto* control = window.FindAs<TextControl>(c.name);
        ASSERT_NE(control, nullptr) << c.name;
        EXPECT_EQ(control->Get(), c.initial) << c.name;
    }
    // Both interval boxes offer the same four choices, in the same order.
    EXPECT_EQ(window.groupInterval.Items(), (std::vector<std::string>{"30", "60", "180", "360"}));
    EXPECT_EQ(window.friendInterval.Items(), window.groupInterval.Items());
    ASSERT_NE(window.FindAs<PictureControl>("图片框1"), nullptr);
    EXPECT_TRUE(window.picture.Get().empty());
    ASSERT_NE(window.FindAs<PromptBox>("提示框"), nullptr);
    EXPECT_EQ(window.Find("no such control"), nullptr);
    EXPECT_EQ(window.FindAs<TextControl>("b_开启选择框"), nullptr);  // wrong kind

    // Names must be unique across Controls, since a name lookup returns one control; a failed
    // insert means a name repeats.
    std::set<std::string> names;
    for (const Control* control : window.Controls())
        EXPECT_TRUE(names.insert(control->Name()).second) << "twice: " << control->Name();
}

// The start button shows where answering stands and nothing else: a hold keeps answering on
// (it runs again after the next login) but frees the button, and a sign-out with answering off
// does not turn it on.
TEST(WindowStateTest, StartButtonShowsTheAnsweringFact) {
    using domain::AnsweringState;
    domain::Model windowModel;
    WindowState window{windowModel};
    // Changes to the model's Running drive startButtonEnabled, which is read after each step.
    domain::Running& running = window.model.running;
    struct Recorder final : domain::RunningListener {
        std::vector<bool> onChanges;
        void OnWorkChanged(domain::Work work, bool on) override {
            if (work == domain::Work::Answering) onChanges.push_back(on);
        }
    } recorder;
    // The recorder keeps only Answering's on and off changes, to show that a hold and a resumption
    // do not toggle the work.
    running.Listeners().Attach(recorder);

    // HoldAnswering reports whether it moved answering into Held: with nothing running it holds
    // nothing and returns false.
    EXPECT_FALSE(running.HoldAnswering()) << "nothing ran, nothing is held";
    EXPECT_EQ(running.Answering(), AnsweringState::Off);

    struct Step {
        const char* what;
        std::function<void()> act;
        AnsweringState state;
        bool on, buttonEnabled;
    };
    // Traced: start gives Running, on, button disabled; sign-out gives Held, still on, button
    // enabled; a second hold returns false because answering is already held; resuming disables
    // the button again; stop gives Off and enables it.
    const Step steps[] = {
        {"start", [&] { running.SetAnswering(AnsweringState::Running); }, AnsweringState::Running,
         true, false},
        {"sign-out", [&] { EXPECT_TRUE(running.HoldAnswering()); }, AnsweringState::Held, true,
         true},
        {"second sign-out", [&] { EXPECT_FALSE(running.HoldAnswering()); }, AnsweringState::Held,
         true, true},
        {"resumed", [&] { running.SetAnswering(AnsweringState::Running); }, AnsweringState::Running,
         true, false},
        {"stop", [&] { running.Set(domain::Work::Answering, false); }, AnsweringState::Off, false,
         true},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(running.Answering(), step.state) << step.what;
        EXPECT_EQ(running.IsOn(domain::Work::Answering), step.on) << step.what;
        EXPECT_EQ(window.startButtonEnabled.Get(), step.buttonEnabled) << step.what;
    }
    // Only start and stop change the on flag, giving true then false; the hold and the resumption
    // add nothing.
    EXPECT_EQ(recorder.onChanges, (std::vector<bool>{true, false}))
        << "a hold and its resumption leave answering on";
    running.Listeners().Detach(recorder);
}

TEST(WindowStateTest, ListsHaveTheirColumns) {
    domain::Model windowModel;
    WindowState window{windowModel};
    struct Case {
        const char* name;
        std::vector<std::string> titles;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {"日志超级列表框",
         {"好友名", "收到消息类型", "消息内容", "回复操作类型", "操作内容", "状态", "username",
          "Ticket"},
         {50, 100, 100, 100, 100, 50, 0, 0}},
    };
    for (const Case& c : cases) {
        auto* list = window.FindAs<TableModel>(c.name);
        ASSERT_NE(list, nullptr) << c.name;
        std::vector<std::string> titles;
        std::vector<int> widths;
        for (const ColumnSpec& column : list->Columns()) {
            titles.push_back(column.title);
            widths.push_back(column.width);
        }
        EXPECT_EQ(titles, c.titles) << c.name;
        EXPECT_EQ(widths, c.widths) << c.name;
        EXPECT_EQ(list->RowCount(), 0u) << c.name;
    }
}

TEST(TextControlTest, NumbersReadAsTheWorkersReadThem) {
    struct Case {
        const char* text;
        std::int64_t number;
    };
    // Spaces around the digits and a plus sign are accepted; trailing letters, a fraction,
    // full-width digits, empty text and a value too large for int64 all give 0, never a partial
    // number such as 12 from 12abc.
    for (const Case& c : {Case{"0", 0}, Case{"42", 42}, Case{" 360 ", 360}, Case{"+7", 7},
                          Case{"-3", -3}, Case{"", 0}, Case{"abc", 0}, Case{"12abc", 0},
                          Case{"1.5", 0}, Case{"３０", 0}, Case{"99999999999999999999", 0}}) {
        EXPECT_EQ(ParseDecimalOrZero(c.text), c.number) << '"' << c.text << '"';
    }
    domain::Model windowModel;
    WindowState window{windowModel};
    // SetNumber writes the decimal text of the number into the box.
    window.greeting.SetNumber(12);
    EXPECT_EQ(window.greeting.Get(), "12");
    // The box starts at 0, and x is either refused or parses to 0, so Number reads 0 in both
    // cases.
    window.groupCycles.Set("x");
    EXPECT_EQ(window.groupCycles.Number(), 0);
}

TEST(PromptBoxTest, AppendsAsGivenClearsAndMeasuresTwoBytesPerWideCharacter) {
    domain::Model windowModel;
    WindowState window{windowModel};
    // Text is appended as given, with no separator added between calls.
    window.AppendPrompt("开始运行！\r\n");
    window.AppendPrompt("ok");
    EXPECT_EQ(window.prompt.Text(), "开始运行！\r\nok");
    // Five wide characters count 2 each, and CR, LF and the two ASCII letters 1 each: 10 + 2 + 2 =
    // 14.
    EXPECT_EQ(window.prompt.ByteLength(), 5 * 2 + 2 + 2);

    std::string big;
    for (int i = 0; i < 1667; ++i) big += "中";  // 3 bytes of UTF-8 each, 2 by the measure
    window.prompt.Clear();
    window.AppendPrompt(big);
    // 1667 wide characters measure 1667 * 2 = 3334, though the UTF-8 text holds 5001 bytes.
    EXPECT_EQ(window.prompt.ByteLength(), 3334);
    window.prompt.Clear();
    EXPECT_EQ(window.prompt.Text(), "");
    // Clear resets both the text and its measure.
    EXPECT_EQ(window.prompt.ByteLength(), 0);
}

// The interval and rounds boxes are where the user enters the broadcasts' numbers: what cannot
// be used is refused with a line naming box and value, and box and model keep the last valid
// value (a typed "abc" once made a broadcast send every second).
TEST(WindowStateTest, NumberBoxesRefuseWhatCannotBeUsed) {
    domain::Model windowModel;
    WindowState window{windowModel};
    // A const view of the model's settings, so the test sees every value the boxes store there.
    const domain::BroadcastSettings& settings = window.model.settings;
    struct Case {
        TextControl* box;
        std::string typed;
        std::string line;
    };
    // Intervals need an integer of at least 1 and rounds one of at least 0; in the last case the
    // newline and the escape byte each appear as a question mark in the quoted value.
    const std::vector<Case> refused = {
        {&window.groupInterval, "abc", "群发群的发送间隔时间“abc”无效：请填写不小于1的整数秒\r\n"},
        {&window.groupInterval, "0", "群发群的发送间隔时间“0”无效：请填写不小于1的整数秒\r\n"},
        {&window.friendInterval, "-1", "群发好友的发送间隔时间“-1”无效：请填写不小于1的整数秒\r\n"},
        {&window.friendInterval, "", "群发好友的发送间隔时间“”无效：请填写不小于1的整数秒\r\n"},
        {&window.groupCycles, "-3", "群发群的循环次数“-3”无效：请填写不小于0的整数\r\n"},
        {&window.friendCycles, "1.5", "群发好友的循环次数“1.5”无效：请填写不小于0的整数\r\n"},
        {&window.groupInterval, "99999999999999999999",
         "群发群的发送间隔时间“99999999999999999999”无效：请填写不小于1的整数秒\r\n"},
        // What goes to a terminal carries no control characters.
        {&window.groupCycles, "2\n\x1b[2J",
         "群发群的循环次数“2??[2J”无效：请填写不小于0的整数\r\n"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.typed);
        // The box text and all four settings are taken before each refusal, so a change to any of
        // them shows, not only to the box being typed into.
        const std::string before = c.box->Get();
        const std::int64_t groupInterval = settings.IntervalSeconds(domain::BroadcastList::Group);
        const std::int64_t friendInterval = settings.IntervalSeconds(domain::BroadcastList::Friend);
        const std::int64_t groupRounds = settings.Rounds(domain::BroadcastList::Group);
        const std::int64_t friendRounds = settings.Rounds(domain::BroadcastList::Friend);
        // The prompt is cleared first so exactly one refusal line is compared.
        window.prompt.Clear();
        EXPECT_FALSE(c.box->Set(c.typed));
        EXPECT_EQ(c.box->Get(), before);
        // The line names the list and the box, quotes the typed text, states the allowed range and
        // ends with CRLF.
        EXPECT_EQ(window.prompt.Text(), c.line);
        EXPECT_EQ(settings.IntervalSeconds(domain::BroadcastList::Group), groupInterval);
        EXPECT_EQ(settings.IntervalSeconds(domain::BroadcastList::Friend), friendInterval);
        EXPECT_EQ(settings.Rounds(domain::BroadcastList::Group), groupRounds);
        EXPECT_EQ(settings.Rounds(domain::BroadcastList::Friend), friendRounds);
    }

    window.prompt.Clear();
    // Accepted text is trimmed before it is stored: " 60 " becomes "60", and the group interval
    // setting becomes 60.
    EXPECT_TRUE(window.groupInterval.Set(" 60 "));
    EXPECT_EQ(window.groupInterval.Get(), "60");
    EXPECT_EQ(settings.IntervalSeconds(domain::BroadcastList::Group), 60);
    // 0 rounds and a 1-second interval are the lowest values allowed, so both bounds are accepted.
    EXPECT_TRUE(window.friendCycles.Set("0"));
    EXPECT_EQ(settings.Rounds(domain::BroadcastList::Friend), 0);
    EXPECT_TRUE(window.friendInterval.Set("1"));
    EXPECT_EQ(settings.IntervalSeconds(domain::BroadcastList::Friend), 1);
    // Accepted values add nothing to the prompt.
    EXPECT_EQ(window.prompt.Text(), "");
}

}  // namespace
}  // namespace wxp::views
