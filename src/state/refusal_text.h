#pragma once
// Refusals of what was typed or given, in words: the editors' messages and the command line's
// errors say them alike.

#include <string>

#include "domain/template_problem.h"

namespace wxp::state {

// "未知字段：{xyz}（可用字段：…）" and the like.
std::string TemplateProblemText(const domain::TemplateProblem& problem);

}  // namespace wxp::state
