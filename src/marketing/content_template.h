#pragma once
// Broadcast contents and flow replies that read as written to one person: fields filled per
// target ({昵称}, {备注}, {群名}, {日期}, {星期}) and variants drawn per target ({早上好|您好|嗨}),
// so that no two receivers need get the same bytes. A text is parsed once into parts; a text
// without braces renders to itself byte for byte.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/template_problem.h"

namespace wxp::marketing {

// Who a text is rendered for.
struct TemplateTarget {
    std::string name;        // the name as the person wrote it
    std::string remarkName;  // the account's remark for the person; empty: none
    std::string groupName;   // the group chat's name, for group targets
};

// Picks one of `count` (> 0) variants: an index below `count`. Tests give a fixed sequence.
using VariantPicker = std::function<std::size_t(std::size_t count)>;

// A picker that draws uniformly and independently per call.
VariantPicker RandomVariantPicker();

enum class TemplateField { Name, Remark, Group, Date, Weekday };

class ContentTemplate {
  public:
    struct Part {
        enum class Kind { Literal, Field, Variants } kind = Kind::Literal;
        std::string text;                  // Literal
        TemplateField field{};             // Field
        std::vector<std::string> choices;  // Variants
    };

    // The text's parts; nullopt with `problem` saying why when the text is not a well-formed
    // template.
    static std::optional<ContentTemplate> Parse(std::string_view text,
                                                domain::TemplateProblem* problem);

    // True when the text has no field and no variant: it renders to its own literal text.
    bool IsPlain() const;
    const std::vector<Part>& Parts() const { return parts_; }

    // The text as `target` receives it at `now` (local date and weekday), each variant drawn
    // with `pick`.
    std::string Render(const TemplateTarget& target, std::chrono::system_clock::time_point now,
                       const VariantPicker& pick) const;

  private:
    std::vector<Part> parts_;
};

// Why `content` cannot be saved as a text template; nullopt when it can. Picture contents and
// texts without braces are always accepted.
std::optional<domain::TemplateProblem> ContentTemplateProblem(std::string_view content);

// `content` as `target` receives it. A picture content, a text without braces and a text that
// does not parse (kept from before fields existed) are returned unchanged.
std::string RenderContent(std::string_view content, const TemplateTarget& target,
                          std::chrono::system_clock::time_point now, const VariantPicker& pick);

// Local date "M月D日" and weekday "星期一"…"星期日" of `time`.
std::string LocalMonthDayText(std::chrono::system_clock::time_point time);
std::string LocalWeekdayText(std::chrono::system_clock::time_point time);

}  // namespace wxp::marketing
