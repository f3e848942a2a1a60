#pragma once

#include <cstdint>
#include <string>

namespace wxp::domain {

// Why a text cannot be sent as a template of fields and variants; the views say it in words.
struct TemplateProblem {
    enum class Kind : std::uint8_t {
        StrayClose,    // a "}" that closes nothing
        Unclosed,      // a "{" with no "}" before the next "{" or the end
        UnknownField,  // braces around a name that is no field
    };
    Kind kind = Kind::StrayClose;
    // Unclosed: the text from the "{" on, at most 40 bytes; UnknownField: the name as written.
    std::string text;

    friend bool operator==(const TemplateProblem&, const TemplateProblem&) = default;
};

}  // namespace wxp::domain
