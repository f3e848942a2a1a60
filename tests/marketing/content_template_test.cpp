#include "marketing/content_template.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>

namespace wxp::marketing {
namespace {

using std::chrono::system_clock;

// 2024-01-03 (a Wednesday) 10:00 in UTC+8.
const system_clock::time_point kWednesday{std::chrono::seconds(1'704'247'200)};

class ContentTemplateTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("TZ", "CST-8", 1);
        tzset();
    }
    // Always the first variant.
    static std::size_t First(std::size_t) { return 0; }
};

TEST_F(ContentTemplateTest, FillsFieldsPerTarget) {
    const TemplateTarget lin{"林小雨", "", ""};
    const TemplateTarget zhou{"老周", "周师傅", ""};
    const TemplateTarget group{"读书会", "", "读书会"};
    struct Case {
        const char* text;
        const TemplateTarget& target;
        const char* expected;
    };
    const Case cases[] = {
        {"{昵称}，您好", lin, "林小雨，您好"},
        {"{备注}，您好", zhou, "周师傅，您好"},
        {"{备注}，您好", lin, "林小雨，您好"},  // no remark: the name
        {"{昵称}/{备注}", zhou, "老周/周师傅"},
        {"各位{群名}的朋友", group, "各位读书会的朋友"},
        {"今天是{日期}，{星期}", lin, "今天是1月3日，星期三"},
        {"{{昵称}} 与 {{}} 原样", lin, "{昵称} 与 {} 原样"},
        {"a}}b{{c", lin, "a}b{c"},
    };
    for (const Case& c : cases) {
        const auto parsed = ContentTemplate::Parse(c.text, nullptr);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->Render(c.target, kWednesday, First), c.expected) << c.text;
    }
}

TEST_F(ContentTemplateTest, WeekdaysAndDatesFollowTheLocalCalendar) {
    // Sunday 2024-01-07 23:59 and Monday 00:00 in UTC+8, across the week's end.
    const auto sunday = system_clock::time_point{std::chrono::seconds(1'704'643'140)};
    EXPECT_EQ(LocalWeekdayText(sunday), "星期日");
    EXPECT_EQ(LocalMonthDayText(sunday), "1月7日");
    EXPECT_EQ(LocalWeekdayText(sunday + std::chrono::minutes(1)), "星期一");
    EXPECT_EQ(LocalMonthDayText(sunday + std::chrono::minutes(1)), "1月8日");
}

TEST_F(ContentTemplateTest, DrawsVariantsPerTargetEachWithinItsSet) {
    const auto parsed = ContentTemplate::Parse("{早上好|您好|嗨}，{昵称}{！|~}", nullptr);
    ASSERT_TRUE(parsed);
    // A picker that walks through the choices: consecutive targets get different variants.
    std::size_t calls = 0;
    const VariantPicker walk = [&calls](std::size_t count) { return calls++ % count; };
    EXPECT_EQ(parsed->Render({"甲", "", ""}, kWednesday, walk), "早上好，甲~");
    EXPECT_EQ(parsed->Render({"乙", "", ""}, kWednesday, walk), "嗨，乙~");

    // The real picker: every text is one of the six forms, and over many targets more than
    // one greeting appears.
    const VariantPicker random = RandomVariantPicker();
    std::set<std::string> greetings;
    for (int i = 0; i < 200; ++i) {
        const std::string text = parsed->Render({"丙", "", ""}, kWednesday, random);
        const std::string greeting = text.substr(0, text.find("，"));
        EXPECT_TRUE(greeting == "早上好" || greeting == "您好" || greeting == "嗨") << text;
        EXPECT_TRUE(text.ends_with("丙！") || text.ends_with("丙~")) << text;
        greetings.insert(greeting);
    }
    EXPECT_GT(greetings.size(), 1u);
    // A picker out of range cannot reach outside the set.
    EXPECT_EQ(parsed->Render({"丁", "", ""}, kWednesday, [](std::size_t) { return 99u; }),
              "早上好，丁！");
}

TEST_F(ContentTemplateTest, RefusesWhatCannotBeSentAsMeant) {
    using Kind = domain::TemplateProblem::Kind;
    struct Case {
        const char* text;
        domain::TemplateProblem problem;
    };
    const Case cases[] = {
        {"您好{xyz}", {Kind::UnknownField, "xyz"}},        {"您好{}", {Kind::UnknownField, ""}},
        {"{昵称 }", {Kind::UnknownField, "昵称 "}},        {"您好{昵称", {Kind::Unclosed, "{昵称"}},
        {"{早上好|{昵称}}", {Kind::Unclosed, "{早上好|"}}, {"笑脸 :}", {Kind::StrayClose, ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContentTemplateProblem(c.text), c.problem) << c.text;
        EXPECT_FALSE(ContentTemplate::Parse(c.text, nullptr)) << c.text;
    }
    for (const char* fine : {"没有花括号", "{昵称}", "{{", "[图片]/tmp/{x}.png", ""})
        EXPECT_EQ(ContentTemplateProblem(fine), std::nullopt) << fine;
}

TEST_F(ContentTemplateTest, PlainAndOlderContentsAreSentByteForByte) {
    // Bytes that are not valid UTF-8, a NUL, line breaks: nothing is touched without braces.
    static constexpr char kBytes[] = "价格\xff\0\r\n见图";
    const std::string plain(kBytes, sizeof kBytes - 1);
    EXPECT_EQ(RenderContent(plain, {"甲", "", ""}, kWednesday, First), plain);
    // A picture is never a template, and a text saved before fields existed goes out as kept.
    for (const char* kept : {"[图片]/tmp/{昵称}.png", "活动{xyz}今天开始", "表情 :}"})
        EXPECT_EQ(RenderContent(kept, {"甲", "", ""}, kWednesday, First), kept);
    EXPECT_EQ(RenderContent("{昵称}好", {"甲", "", ""}, kWednesday, First), "甲好");
}

}  // namespace
}  // namespace wxp::marketing
