// The marker-cutting helpers every reply reader is built from, with markers and positions taken
// from the input, including the three that take the sync key apart and the nickname cleaner.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/text.h"
#include "fuzz_support.h"
#include "wechat/contacts.h"
#include "wechat/display_text.h"

namespace {

using wxp::fuzz::Require;

// An empty result counts as a piece of any text, so a helper that finds nothing still passes.
bool IsPieceOf(const std::string& piece, const std::string& text) {
    return piece.empty() || text.find(piece) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string left = in.ConsumeRandomLengthString(16);
    const std::string right = in.ConsumeRandomLengthString(16);
    // Start and count reach a little below zero so that the helpers' handling of negative
    // positions is run as well.
    const long start = in.ConsumeIntegralInRange<long>(-4, 64);
    const long count = in.ConsumeIntegralInRange<long>(-4, 64);
    const bool noCase = in.ConsumeBool();
    const std::string text = in.ConsumeRemainingBytesAsString();
    const long size1 = static_cast<long>(text.size());

    const long at = wxp::FindText(text, left, start, noCase);
    // Positions count from 1: a hit lies between 1 and the text's length, and a miss is -1.
    Require(at == -1 || (at >= 1 && at <= size1), "FindText gives -1 or a position in the text");
    // ContainsText must agree with a search from position 1 under the same case rule.
    Require(wxp::ContainsText(text, left, noCase) == (wxp::FindText(text, left, 1, noCase) != -1),
            "ContainsText agrees with FindText");

    const std::string between = wxp::ExtractBetween(text, left, right, start, noCase);
    // The piece check is skipped for case-insensitive searches and for markers holding #引号; in
    // those cases the result is not held to appear verbatim in the text.
    if (!noCase && left.find("#引号") == std::string::npos &&
        right.find("#引号") == std::string::npos)
        Require(IsPieceOf(between, text), "ExtractBetween gives a piece of the text");
    for (const std::string& piece : wxp::ExtractAllBetween(text, left, right))
        Require(!piece.empty(), "ExtractAllBetween skips empty pieces");

    Require(wxp::LeftText(text, count).size() <= text.size(), "LeftText within the text");
    Require(IsPieceOf(wxp::RightText(text, count), text), "RightText is a piece of the text");
    Require(IsPieceOf(wxp::MidText(text, start, count), text), "MidText is a piece of the text");
    // Trim, RemoveSpaces, ReplaceAll and CountOccurrences are only run, with nothing checked on
    // their results, so a crash or a sanitizer report is all they are tested for here.
    wxp::Trim(text);
    wxp::RemoveSpaces(text);
    std::size_t joined = 0;
    for (const std::string& piece : wxp::SplitText(text, left)) joined += piece.size();
    // Splitting can only drop separators, so the pieces' lengths together never exceed the text's.
    Require(joined <= text.size(), "SplitText pieces come from the text");
    wxp::ReplaceAll(text, left, right);

    wxp::CountOccurrences(text, left);
    Require(IsPieceOf(wxp::TextBeforeFirst(text, left), text), "TextBeforeFirst");
    Require(IsPieceOf(wxp::TextAfterLast(text, left), text), "TextAfterLast");
    // The three name and message cleaners are likewise only run on the text, with no result
    // checked.
    wxp::wechat::CleanName(text);
    wxp::wechat::CleanNameFromReply(text);
    wxp::wechat::CleanMessageText(text);
    return 0;
}
