// Keywords as typed in the flow editor and shown in the flow list: read into a flow and written
// back as they were, a list of one keyword staying a list.
#include "views/flow_text.h"

#include <gtest/gtest.h>

namespace wxp::views {
namespace {

TEST(FlowTextTest, TypedKeywordsReadBackAsTyped) {
    struct Case {
        const char* typed;
        std::vector<std::string> keywords;
        bool list;
    };
    const Case cases[] = {
        {"", {}, false},
        {"价格", {"价格"}, false},
        {"价格|多少钱", {"价格", "多少钱"}, true},
        {"价格|", {"价格"}, true},
        {"价格||", {"价格", ""}, true},
        {"|价格", {"", "价格"}, true},
        {"  ", {"  "}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        domain::Flow flow;
        SetKeywordsFromText(flow, c.typed);
        EXPECT_EQ(flow.keywords, c.keywords);
        EXPECT_EQ(flow.keywordList, c.list);
        EXPECT_EQ(KeywordsText(flow), c.typed);
        EXPECT_EQ(FlowText(flow).keywords, c.typed);
    }
    domain::Flow catchAll{.catchAll = true};
    EXPECT_EQ(KeywordsText(catchAll), "");
    EXPECT_EQ(FlowText(catchAll).keywords, "任何消息");
}

}  // namespace
}  // namespace wxp::views
