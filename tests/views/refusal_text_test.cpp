/*
 * Checks the refusal text for each kind of template problem: each message names the fault, quotes
 * the offending piece when one is given, and says how to write a literal brace or lists the usable
 * fields.
 */
#include "views/refusal_text.h"

#include <gtest/gtest.h>

namespace wxp::views {
namespace {

TEST(RefusalTextTest, ATemplateProblemSaysWhatToWriteInstead) {
    using Kind = domain::TemplateProblem::Kind;
    EXPECT_EQ(TemplateProblemText({Kind::StrayClose, ""}), "多余的“}”（要发出花括号请写成“}}”）");
    EXPECT_EQ(TemplateProblemText({Kind::Unclosed, "{昵称"}),
              "“{”没有对应的“}”：{昵称（要发出花括号请写成“{{”）");
    EXPECT_EQ(TemplateProblemText({Kind::UnknownField, "xyz"}),
              "未知字段：{xyz}（可用字段：{昵称} {备注} {群名} {日期} {星期}）");
}

}  // namespace
}  // namespace wxp::views
