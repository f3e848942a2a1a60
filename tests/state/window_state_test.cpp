/*
 * Checks the state that a fresh WindowState starts with. Each control must be found by its layout
 * name, as the expected kind and with its first value. Each list must have its column titles,
 * widths, tick boxes and key column, with no rows, and no name may be used twice. The tests also
 * pin down how text reads as a number and how the prompt box joins and measures its text.
 */
#include "state/window_state.h"

#include <gtest/gtest.h>

#include <set>

namespace wxp::state {
namespace {

TEST(WindowStateTest, ControlsCarryLayoutNamesAndInitialValues) {
    WindowState window;
    struct BoolCase {
        const char* name;
        bool initial;
    };
    for (const BoolCase& c :
         {BoolCase{"开始按钮", true}, BoolCase{"a_同意加好友选择框", true},
          BoolCase{"b_开启选择框", false}, BoolCase{"b_自动删除发送失败的群选择框", false},
          BoolCase{"c_开启选择框", false}, BoolCase{"c_自动删除发送失败的群选择框", false}}) {
        // FindAs returns null both for an unknown name and for a control of another kind, as the
        // last lookups below show.
        auto* control = window.FindAs<BoolControl>(c.name);
        ASSERT_NE(control, nullptr) << c.name;
        EXPECT_EQ(control->Get(), c.initial) << c.name;
    }
    struct TextCase {
        const char* name;
        const char* initial;
    };
    for (const TextCase& c :
         {TextCase{"微信账户标签", "请先扫描上面的二维码登录"},
          TextCase{"a_发送消息编辑框", "你好！"}, TextCase{"b_发送间隔时间", "30"},
          TextCase{"b_循环次数", "0"}, TextCase{"b_内容记录编辑框", "0"},
          TextCase{"b_群记录编辑框", "0"}, TextCase{"c_发送间隔时间", "30"},
          TextCase{"c_循环次数", "1"}, TextCase{"c_内容记录编辑框", "0"},
          TextCase{"c_好友记录编辑框", "0"}}) {
        auto* control = window.FindAs<TextControl>(c.name);
        ASSERT_NE(control, nullptr) << c.name;
        EXPECT_EQ(control->Get(), c.initial) << c.name;
    }
    // The two interval controls offer the same four choices.
    EXPECT_EQ(window.groupInterval.Items(), (std::vector<std::string>{"30", "60", "180", "360"}));
    EXPECT_EQ(window.friendInterval.Items(), window.groupInterval.Items());
    ASSERT_NE(window.FindAs<PictureControl>("图片框1"), nullptr);
    EXPECT_TRUE(window.picture.Get().empty());
    ASSERT_NE(window.FindAs<PromptBox>("提示框"), nullptr);
    EXPECT_EQ(window.Find("no such control"), nullptr);
    EXPECT_EQ(window.FindAs<TextControl>("b_开启选择框"), nullptr);  // wrong kind

    // Inserting each name into a set fails on its second use, which reports the duplicate by name.
    std::set<std::string> names;
    for (const Control* control : window.Controls())
        EXPECT_TRUE(names.insert(control->Name()).second) << "twice: " << control->Name();
}

TEST(WindowStateTest, ListsHaveTheirColumns) {
    WindowState window;
    struct Case {
        const char* name;
        std::vector<std::string> titles;
        std::vector<int> widths;
        bool checkable;
        std::optional<std::size_t> key;
    };
    // Only the two checkable lists have a key column, at index 2; the others have none.
    const Case cases[] = {
        {"好友超级列表框", {"序号", "好友名称", "", "", ""}, {50, 200, 0, 0, 0}, true, 2},
        {"群超级列表框", {"序号", "群名称", " ", " ", " "}, {50, 200, 0, 0, 0}, true, 2},
        {"日志超级列表框",
         {"好友名", "收到消息类型", "消息内容", "回复操作类型", "操作内容", "状态", "username",
          "Ticket"},
         {50, 100, 100, 100, 100, 50, 0, 0},
         false,
         std::nullopt},
        {"a_流程超级列表框",
         {"收到消息类型", "收到消息内容", "回复操作类型", "回复操作内容", "username"},
         {110, 130, 100, 150, 0},
         false,
         std::nullopt},
        {"b_群发超级列表框", {"序号", "发送的内容"}, {50, 180}, false, std::nullopt},
        {"c_群发超级列表框", {"序号", "发送的内容"}, {50, 180}, false, std::nullopt},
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
        EXPECT_EQ(list->Checkable(), c.checkable) << c.name;
        EXPECT_EQ(list->KeyColumn(), c.key) << c.name;
        EXPECT_EQ(list->RowCount(), 0u) << c.name;
    }
}

TEST(TextControlTest, NumbersReadAsTheWorkersReadThem) {
    struct Case {
        const char* text;
        std::int64_t number;
    };
    // Surrounding spaces and a leading sign are accepted. Anything else reads as 0, including
    // fullwidth digits, a decimal point, trailing letters, or a value too large for 64 bits.
    for (const Case& c : {Case{"0", 0}, Case{"42", 42}, Case{" 360 ", 360}, Case{"+7", 7},
                          Case{"-3", -3}, Case{"", 0}, Case{"abc", 0}, Case{"12abc", 0},
                          Case{"1.5", 0}, Case{"３０", 0}, Case{"99999999999999999999", 0}}) {
        EXPECT_EQ(ParseDecimalOrZero(c.text), c.number) << '"' << c.text << '"';
    }
    WindowState window;
    // SetNumber writes the number as decimal text, and Number reads text that does not parse as 0.
    window.groupPosition.SetNumber(12);
    EXPECT_EQ(window.groupPosition.Get(), "12");
    window.groupCycles.Set("x");
    EXPECT_EQ(window.groupCycles.Number(), 0);
}

TEST(PromptBoxTest, AppendsAsGivenClearsAndMeasuresTwoBytesPerWideCharacter) {
    WindowState window;
    window.AppendPrompt("开始运行！\r\n");
    window.AppendPrompt("ok");
    EXPECT_EQ(window.prompt.Text(), "开始运行！\r\nok");
    // Five wide characters count 2 each, CR LF counts 2, and "ok" counts 2, giving 10 + 2 + 2 =
    // 14.
    EXPECT_EQ(window.prompt.ByteLength(), 5 * 2 + 2 + 2);

    std::string big;
    // The 1667 characters take 5001 bytes of UTF-8 but measure 3334.
    for (int i = 0; i < 1667; ++i) big += "中";  // 3 bytes of UTF-8 each, 2 by the measure
    window.prompt.Clear();
    window.AppendPrompt(big);
    EXPECT_EQ(window.prompt.ByteLength(), 3334);
    window.prompt.Clear();
    EXPECT_EQ(window.prompt.Text(), "");
    EXPECT_EQ(window.prompt.ByteLength(), 0);
}

}  // namespace
}  // namespace wxp::state
