#pragma once
// Refusals of what was typed or given, in words: the editors' messages and the command line's
// errors say them alike.

#include <string>
#include <string_view>

#include "domain/list_edits.h"
#include "domain/template_problem.h"

namespace wxp::views {

// "未知字段：{xyz}（可用字段：…）" and the like.
std::string TemplateProblemText(const domain::TemplateProblem& problem);

// Why an edit of the flows or the broadcast contents was refused, e.g. "请至少选择一个群".
std::string_view RefusalText(domain::Refusal refusal);
// What the program does with a stored row it would refuse from an editor, e.g. "已移到最后".
std::string_view StoredProblemEffectText(domain::Refusal problem);

}  // namespace wxp::views
