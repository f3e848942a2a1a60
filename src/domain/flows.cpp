/*
 * Decides how a message matches a single flow: an unknown flow matches nothing, the catch-all
 * matches any non-empty message, and otherwise the first keyword found decides the kind of match.
 */
#include "domain/flows.h"

#include "data/text.h"

namespace wxp::domain {

KeywordMatch MatchKeywords(const Flow& flow, std::string_view message) {
    if (flow.unknown) return KeywordMatch::None;
    if (flow.catchAll) return message.empty() ? KeywordMatch::None : KeywordMatch::WholeText;
    for (const std::string& keyword : flow.keywords) {
        if (!ContainsText(message, keyword)) continue;
        return flow.keywordList ? KeywordMatch::OneOfList : KeywordMatch::WholeText;
    }
    return KeywordMatch::None;
}

}  // namespace wxp::domain
