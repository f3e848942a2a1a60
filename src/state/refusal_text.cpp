/*
 * Words a template problem: a stray "}", an unclosed "{" with its text, or an unknown field with
 * the list of allowed fields.
 */
#include "state/refusal_text.h"

namespace wxp::state {

std::string TemplateProblemText(const domain::TemplateProblem& problem) {
    using Kind = domain::TemplateProblem::Kind;
    switch (problem.kind) {
        case Kind::StrayClose:
            return "多余的“}”（要发出花括号请写成“}}”）";
        case Kind::Unclosed:
            return "“{”没有对应的“}”：" + problem.text + "（要发出花括号请写成“{{”）";
        case Kind::UnknownField:
            return "未知字段：{" + problem.text +
                   "}（可用字段：{昵称} {备注} {群名} {日期} {星期}）";
    }
    return {};
}

}  // namespace wxp::state
