/*
 * Parses message text into literal, field and variant parts and renders them for one receiver.
 * Parse walks the text once: doubled braces are literal braces, a braced name must be one in
 * kFields, and a braced text with '|' is a set of choices; anything else fails with a
 * TemplateProblem. Render joins the parts, filling fields from the target and the local date and
 * choosing variants through a VariantPicker. RenderContent and ContentTemplateProblem pass picture
 * content and brace-free text through untouched.
 */
#include "marketing/content_template.h"

#include <array>
#include <ctime>
#include <memory>
#include <mutex>
#include <random>

#include "marketing/picture_content.h"

namespace wxp::marketing {

namespace {

struct FieldName {
    std::string_view name;
    TemplateField field;
};

// Names must match the whole braced text exactly, with no trimming.
constexpr std::array<FieldName, 5> kFields{{
    {"昵称", TemplateField::Name},
    {"备注", TemplateField::Remark},
    {"群名", TemplateField::Group},
    {"日期", TemplateField::Date},
    {"星期", TemplateField::Weekday},
}};

std::optional<TemplateField> FieldNamed(std::string_view name) {
    for (const FieldName& known : kFields) {
        if (known.name == name) return known.field;
    }
    return std::nullopt;
}

// Splits at every '|' and keeps empty choices: "a||b" gives three choices, the middle one empty.
std::vector<std::string> SplitChoices(std::string_view inner) {
    std::vector<std::string> choices;
    for (;;) {
        const std::size_t bar = inner.find('|');
        choices.emplace_back(inner.substr(0, bar));
        if (bar == std::string_view::npos) return choices;
        inner.remove_prefix(bar + 1);
    }
}

std::tm LocalTm(std::chrono::system_clock::time_point time) {
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

bool HasBraces(std::string_view text) {
    return text.find_first_of("{}") != std::string_view::npos;
}

}  // namespace

VariantPicker RandomVariantPicker() {
    // Variety, not secrecy, is the point; the generator is shared by the threads that render.
    struct Source {
        std::mutex mutex;
        std::mt19937_64 generator{std::random_device{}()};
    };
    auto source = std::make_shared<Source>();
    // Copies of the picker share one generator and mutex through the shared pointer.
    return [source](std::size_t count) -> std::size_t {
        if (count <= 1) return 0;
        std::lock_guard lock(source->mutex);
        // Uniform over 0 to count - 1: three choices give 0, 1 or 2 with equal chance.
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(source->generator);
    };
}

std::optional<ContentTemplate> ContentTemplate::Parse(std::string_view text,
                                                      domain::TemplateProblem* problem) {
    using Problem = domain::TemplateProblem;
    // Writes the problem only when the caller asked for one, then yields nullopt.
    const auto fail = [problem](Problem::Kind kind,
                                std::string_view what = {}) -> std::optional<ContentTemplate> {
        if (problem != nullptr) *problem = Problem{kind, std::string(what)};
        return std::nullopt;
    };
    ContentTemplate result;
    std::string literal;
    // Literal text builds up between braces and becomes one part; an empty run adds no part.
    const auto flushLiteral = [&] {
        if (literal.empty()) return;
        result.parts_.push_back(Part{Part::Kind::Literal, std::move(literal), {}, {}});
        literal.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '}') {
            if (i + 1 < text.size() && text[i + 1] == '}') {
                literal += '}';
                i += 2;
                continue;
            }
            // A lone '}' is an error, while '}}' is a literal '}'.
            return fail(Problem::Kind::StrayClose);
        }
        if (c != '{') {
            literal += c;
            ++i;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '{') {
            literal += '{';
            i += 2;
            continue;
        }
        // A brace closes at the next brace of either kind; a '{' found first means this one never
        // closed, as in "{a{b}".
        const std::size_t close = text.find_first_of("{}", i + 1);
        if (close == std::string_view::npos || text[close] == '{') {
            // Quotes at most 40 bytes from the open brace. With no brace at all, close is npos and
            // the quote is still capped at 40.
            return fail(Problem::Kind::Unclosed,
                        text.substr(i, std::min<std::size_t>(close - i, 40)));
        }
        const std::string_view inner = text.substr(i + 1, close - i - 1);
        flushLiteral();
        // A '|' makes choices even when the pieces look like field names. "{}" has an empty inner
        // text, which names no field, so it fails as an unknown field.
        if (inner.find('|') != std::string_view::npos) {
            result.parts_.push_back(Part{Part::Kind::Variants, {}, {}, SplitChoices(inner)});
        } else if (const std::optional<TemplateField> field = FieldNamed(inner)) {
            result.parts_.push_back(Part{Part::Kind::Field, {}, *field, {}});
        } else {
            return fail(Problem::Kind::UnknownField, inner);
        }
        i = close + 1;
    }
    flushLiteral();
    return result;
}

// Also true for an empty template, which has no parts.
bool ContentTemplate::IsPlain() const {
    for (const Part& part : parts_) {
        if (part.kind != Part::Kind::Literal) return false;
    }
    return true;
}

std::string ContentTemplate::Render(const TemplateTarget& target,
                                    std::chrono::system_clock::time_point now,
                                    const VariantPicker& pick) const {
    std::string out;
    for (const Part& part : parts_) {
        switch (part.kind) {
            case Part::Kind::Literal:
                out += part.text;
                break;
            case Part::Kind::Variants: {
                // Without a picker the first choice is taken, and an index out of range falls back
                // to the first as well.
                const std::size_t chosen = pick ? pick(part.choices.size()) : 0;
                out += part.choices[chosen < part.choices.size() ? chosen : 0];
                break;
            }
            case Part::Kind::Field:
                switch (part.field) {
                    case TemplateField::Name:
                        out += target.name;
                        break;
                    case TemplateField::Remark:
                        // Falls back to the name when the contact has no remark.
                        out += target.remarkName.empty() ? target.name : target.remarkName;
                        break;
                    case TemplateField::Group:
                        // Empty for friends, since BroadcastPolicy::Render fills it only for
                        // groups.
                        out += target.groupName;
                        break;
                    case TemplateField::Date:
                        out += LocalMonthDayText(now);
                        break;
                    case TemplateField::Weekday:
                        out += LocalWeekdayText(now);
                        break;
                }
                break;
        }
    }
    return out;
}

std::optional<domain::TemplateProblem> ContentTemplateProblem(std::string_view content) {
    // Picture content and text without braces are never checked, so they never report a problem.
    if (IsPictureContent(content) || !HasBraces(content)) return std::nullopt;
    domain::TemplateProblem problem;
    if (ContentTemplate::Parse(content, &problem)) return std::nullopt;
    return problem;
}

std::string RenderContent(std::string_view content, const TemplateTarget& target,
                          std::chrono::system_clock::time_point now, const VariantPicker& pick) {
    if (IsPictureContent(content) || !HasBraces(content)) return std::string(content);
    const std::optional<ContentTemplate> parsed = ContentTemplate::Parse(content, nullptr);
    // Text that fails to parse goes out as written, braces and all.
    if (!parsed) return std::string(content);
    return parsed->Render(target, now, pick);
}

std::string LocalMonthDayText(std::chrono::system_clock::time_point time) {
    const std::tm local = LocalTm(time);
    // Month and day numbers without zero padding, each followed by its suffix.
    return std::to_string(local.tm_mon + 1) + "月" + std::to_string(local.tm_mday) + "日";
}

std::string LocalWeekdayText(std::chrono::system_clock::time_point time) {
    static constexpr std::array<std::string_view, 7> kNames{"星期日", "星期一", "星期二", "星期三",
                                                            "星期四", "星期五", "星期六"};
    // tm_wday is 0 for Sunday, which is why the table starts there; the % 7 keeps the index in
    // range.
    return std::string(kNames[static_cast<std::size_t>(LocalTm(time).tm_wday) % 7]);
}

}  // namespace wxp::marketing
