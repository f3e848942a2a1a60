/*
 * Tests FlowList, the ordered list of reply flows that decides which flow answers a message. The
 * cases cover each refused edit, where a catch-all flow is placed, the order in which listeners
 * hear changes, that snapshots from All and Tried stay as taken, and how Load keeps stored rows
 * while reporting their problems. Builders make flows of each action, Replies and Answer read a
 * snapshot back, and Recorder logs each listener call with the count the list reads at that
 * moment. A last test checks that Model holds the flows and one content list per broadcast list.
 */
#include "domain/flow_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "domain/model.h"
#include "picture_files.h"

namespace wxp::domain {
namespace {

using Names = std::vector<std::string>;

Flow Reply(Names keywords, std::string reply) {
    return Flow{.keywords = std::move(keywords), .replyText = std::move(reply)};
}

// A catch-all built with no keywords; the ordering test shows that Add also drops keywords given
// to one.
Flow AnyMessage(std::string reply) {
    Flow flow = Reply({}, std::move(reply));
    flow.catchAll = true;
    return flow;
}

Flow Invitation(Names keywords, Names groups) {
    // groupList is set only for more than one group: {"", " "} and {"", name} give true, while a
    // single group or none gives false.
    const bool list = groups.size() > 1;
    return Flow{.keywords = std::move(keywords),
                .action = FlowAction::Invite,
                .groups = std::move(groups),
                .groupList = list};
}

Flow PictureReply(Names keywords, std::string path) {
    return Flow{.keywords = std::move(keywords),
                .action = FlowAction::SendPicture,
                .picturePath = std::move(path)};
}

// The replies of the flows, in order: enough to tell them apart here.
Names Replies(const FlowList::Snapshot& flows) {
    Names replies;
    for (const Flow& flow : *flows)
        replies.push_back(flow.unknown ? "?" + flow.unknown->value : flow.replyText);
    return replies;
}

// The reply of the flow that answers `message`: the first of the tried flows that matches.
std::string Answer(const FlowList& list, std::string_view message) {
    // Only the Tried snapshot is searched, in order, and the first flow whose match is not None
    // wins; "" means no flow answered, as for an empty message or once the catch-all is gone.
    for (const Flow& flow : *list.Tried())
        if (MatchKeywords(flow, message) != KeywordMatch::None) return flow.replyText;
    return "";
}

// Every change as one line, with what the list reads at that moment.
class Recorder final : public FlowListener {
  public:
    void OnInserted(const FlowList& list, std::size_t index) override {
        // The change is already made when the listener runs, so At(index) is the new flow.
        Line("insert " + std::to_string(index) + " " + list.At(index)->replyText, list);
    }
    void OnReplaced(const FlowList& list, std::size_t index) override {
        Line("replace " + std::to_string(index) + " " + list.At(index)->replyText, list);
    }
    void OnRemoved(const FlowList& list, std::size_t index) override {
        Line("remove " + std::to_string(index), list);
    }
    void OnMoved(const FlowList& list, std::size_t from, std::size_t to) override {
        // After a move the flow sits at `to`, so it is read there: moving A2 from 0 to 2 logs
        // "move 0>2 A2".
        Line("move " + std::to_string(from) + ">" + std::to_string(to) + " " +
                 list.At(to)->replyText,
             list);
    }
    void OnReset(const FlowList& list) override { Line("reset", list); }
    std::vector<std::string> lines;

  private:
    void Line(std::string line, const FlowList& list) {
        // The count is that of the list after the change, e.g. the first insert into an empty list
        // reads "of 1".
        lines.push_back(line + " of " + std::to_string(list.Count()));
    }
};

// Every way an edit is refused: with its own reason, the list unchanged and nobody told.
TEST(FlowListTest, EveryRefusalLeavesTheListAsItWas) {
    const PictureFiles files;
    Flow unknown;
    // A flow of a kind the list cannot use; Add refuses it as UnknownKind.
    unknown.unknown = UnknownFlow{"文件类型", "a", "发送消息", "r"};
    struct Case {
        const char* label;
        std::vector<Flow> before;
        std::function<Refusal(FlowList&)> edit;
        Refusal refusal;
    };
    const auto add = [](Flow flow) {
        // The flow is copied into the closure, so each case can run its edit on a fresh list.
        return [flow](FlowList& list) { return list.Add(flow).refusal; };
    };
    const std::vector<Flow> keywordAndCatchAll = {Reply({"a"}, "A"), AnyMessage("*")};
    const std::vector<Flow> twoKeywords = {Reply({"a"}, "A"), Reply({"b"}, "B")};
    // Blank covers spaces, tabs, CR/LF and the full-width space U+3000. SecondCatchAll is for a
    // catch-all added while one exists, CatchAllNotLast for one that would stand before a keyword
    // flow; index 2 of a two-flow list is one past the end.
    const std::vector<Case> cases = {
        {"no keyword", {}, add(Reply({}, "r")), Refusal::EmptyKeyword},
        {"an empty keyword", {}, add(Reply({""}, "r")), Refusal::EmptyKeyword},
        {"a blank keyword", {}, add(Reply({" \t"}, "r")), Refusal::EmptyKeyword},
        {"a full-width blank keyword", {}, add(Reply({"\u3000"}, "r")), Refusal::EmptyKeyword},
        {"a blank keyword in a list",
         {},
         add(Flow{.keywords = {"a", " "}, .keywordList = true, .replyText = "r"}),
         Refusal::EmptyKeyword},
        {"an empty reply", {}, add(Reply({"a"}, "")), Refusal::EmptyText},
        {"a blank reply", {}, add(Reply({"a"}, " \r\n\u3000")), Refusal::EmptyText},
        {"a catch-all with an empty reply", {}, add(AnyMessage("")), Refusal::EmptyText},
        {"an invitation without a group", {}, add(Invitation({"进群"}, {})), Refusal::NoGroup},
        {"an invitation naming only blanks",
         {},
         add(Invitation({"进群"}, {"", " "})),
         Refusal::NoGroup},
        {"a missing picture",
         {},
         add(PictureReply({"图"}, files.missing)),
         Refusal::PictureMissing},
        {"no picture path", {}, add(PictureReply({"图"}, "")), Refusal::PictureMissing},
        {"a directory", {}, add(PictureReply({"图"}, files.directory)), Refusal::PictureMissing},
        {"a text named .jpg", {}, add(PictureReply({"图"}, files.text)), Refusal::NotAPicture},
        {"an empty file", {}, add(PictureReply({"图"}, files.empty)), Refusal::NotAPicture},
        {"a flow of an unknown kind", {}, add(unknown), Refusal::UnknownKind},
        {"a second catch-all", keywordAndCatchAll, add(AnyMessage("again")),
         Refusal::SecondCatchAll},
        {"a keyword flow made the catch-all while one is there", keywordAndCatchAll,
         [](FlowList& list) { return list.Replace(0, AnyMessage("again")); },
         Refusal::SecondCatchAll},
        {"a flow made the catch-all before another", twoKeywords,
         [](FlowList& list) { return list.Replace(0, AnyMessage("*")); }, Refusal::CatchAllNotLast},
        {"the catch-all moved up", keywordAndCatchAll,
         [](FlowList& list) { return list.Move(1, 0); }, Refusal::CatchAllNotLast},
        {"a flow moved after the catch-all", keywordAndCatchAll,
         [](FlowList& list) { return list.Move(0, 1); }, Refusal::CatchAllNotLast},
        {"a replacement that is refused on its own", twoKeywords,
         [](FlowList& list) { return list.Replace(1, Reply({"b"}, "")); }, Refusal::EmptyText},
        {"replace past the end", twoKeywords,
         [](FlowList& list) { return list.Replace(2, Reply({"c"}, "C")); }, Refusal::NoSuchIndex},
        {"remove past the end", twoKeywords, [](FlowList& list) { return list.Remove(2); },
         Refusal::NoSuchIndex},
        {"move past the end", twoKeywords, [](FlowList& list) { return list.Move(0, 2); },
         Refusal::NoSuchIndex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FlowList list;
        // The starting flows must load without problems; the recorder is attached only afterwards,
        // so the load's reset is not counted.
        EXPECT_TRUE(list.Load(c.before).empty());
        const FlowList::Snapshot before = list.All();
        Recorder recorder;
        list.Listeners().Attach(recorder);
        EXPECT_EQ(c.edit(list), c.refusal);
        // `before` was taken ahead of the edit and snapshots do not change, so equal contents show
        // the refused edit changed nothing.
        EXPECT_EQ(*list.All(), *before);
        EXPECT_TRUE(recorder.lines.empty());
        list.Listeners().Detach(recorder);
    }
}

TEST(FlowListTest, PicturesOfEachKindAndGroupsAreTaken) {
    const PictureFiles files;
    FlowList list;
    for (const std::string& path : {files.jpeg, files.png, files.gif, files.bmp}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(list.Add(PictureReply({"图"}, path)).Done());
    }
    // A blank group beside a named one is taken; only a list with no named group is refused, as in
    // the NoGroup cases.
    EXPECT_TRUE(list.Add(Invitation({"进群"}, {"", "老客户福利群"})).Done())
        << "a group without a topic beside a named one";
    EXPECT_TRUE(list.Add(Reply({" a "}, " r ")).Done()) << "spaces around words are kept";
    EXPECT_EQ(list.Count(), 6u);
    EXPECT_EQ(list.At(5)->keywords, Names{" a "});
}

// The first flow whose keywords a message holds answers it; the catch-all takes what no other
// flow took, and keyword flows added later still come before it.
TEST(FlowListTest, FlowsAreTriedInListOrderWithTheCatchAllLast) {
    FlowList list;
    EXPECT_EQ(list.Add(Reply({"价"}, "short")), (Placed{Refusal::None, 0}));
    Flow catchAll = AnyMessage("any");
    catchAll.keywords = {"ignored"};
    EXPECT_EQ(list.Add(catchAll), (Placed{Refusal::None, 1}));
    // A keyword flow added after the catch-all goes in at the catch-all's index, 1, pushing the
    // catch-all to 2.
    EXPECT_EQ(list.Add(Reply({"价格"}, "long")), (Placed{Refusal::None, 1}))
        << "put before the catch-all";
    EXPECT_EQ(Replies(list.All()), (Names{"short", "long", "any"}));
    EXPECT_TRUE(list.At(2)->keywords.empty()) << "a catch-all keeps no keywords";

    // Both keywords are in the message; "short" wins because it comes first in the list, not by
    // keyword length.
    EXPECT_EQ(Answer(list, "价格多少"), "short");
    EXPECT_EQ(Answer(list, "你好"), "any");
    EXPECT_EQ(Answer(list, ""), "") << "an empty message is not answered";

    EXPECT_EQ(list.Move(1, 0), Refusal::None);
    EXPECT_EQ(Answer(list, "价格多少"), "long");
    EXPECT_EQ(list.Replace(2, AnyMessage("other")), Refusal::None)
        << "the catch-all may be replaced by a catch-all";
    // With no catch-all left an unmatched message gets no answer; a move to the same index is
    // still accepted.
    EXPECT_EQ(list.Remove(2), Refusal::None);
    EXPECT_EQ(Answer(list, "你好"), "");
    EXPECT_EQ(list.Move(1, 1), Refusal::None);
    EXPECT_EQ(Replies(list.All()), (Names{"long", "short"}));
}

TEST(FlowListTest, ListenersHearEachChangeInOrderAfterItIsMade) {
    FlowList list;
    Recorder recorder;
    list.Listeners().Attach(recorder);
    list.Add(Reply({"a"}, "A"));
    list.Add(AnyMessage("*"));
    list.Add(Reply({"b"}, "B"));
    list.Add(Reply({"c"}, "C"));
    list.Replace(0, Reply({"a"}, "A2"));
    list.Move(0, 2);
    list.Move(2, 1);
    list.Remove(0);
    list.Add(Reply({""}, "refused"));
    list.Load({Reply({"x"}, "X")});
    list.Listeners().Detach(recorder);
    list.Add(Reply({"y"}, "Y"));
    // Trace: B and C go in before the catch-all at 1 and 2; after the replace the list is
    // A2,B,C,*; move 0>2 gives B,C,A2,*; move 2>1 gives B,A2,C,*; remove 0 leaves 3. The refused
    // add and the add after Detach are not heard, and Load is told once as a reset.
    EXPECT_EQ(recorder.lines, (Names{"insert 0 A of 1", "insert 1 * of 2", "insert 1 B of 3",
                                     "insert 2 C of 4", "replace 0 A2 of 4", "move 0>2 A2 of 4",
                                     "move 2>1 A2 of 4", "remove 0 of 3", "reset of 1"}));
}

// The engine takes a snapshot per message: it never changes under it, whatever is edited.
TEST(FlowListTest, SnapshotsStayAsTheyWereTaken) {
    FlowList list;
    list.Add(Reply({"a"}, "A"));
    list.Add(Reply({"b"}, "B"));
    const FlowList::Snapshot all = list.All();
    const FlowList::Snapshot tried = list.Tried();
    list.Replace(0, Reply({"a"}, "A2"));
    list.Remove(1);
    list.Load({});
    // Load with no flows has emptied the list, yet the snapshots taken earlier still read A and B.
    EXPECT_EQ(Replies(all), (Names{"A", "B"}));
    EXPECT_EQ(Replies(tried), (Names{"A", "B"}));
    EXPECT_TRUE(list.All()->empty());
    EXPECT_EQ(list.Tried()->size(), 0u);
}

// What older versions stored is loaded whole: nothing is dropped, what a command would refuse
// is reported by stored row, and what would answer wrongly answers nothing.
TEST(FlowListTest, LoadKeepsEveryStoredRowAndReportsWhatAnEditWouldRefuse) {
    const PictureFiles files;
    Flow unknown;
    unknown.unknown = UnknownFlow{"文件类型", "a", "发送消息", "U"};
    Flow emptyPieces = Reply({"", "x"}, "X");
    emptyPieces.keywordList = true;
    Flow onlyEmptyPieces = Reply({""}, "bar");
    onlyEmptyPieces.keywordList = true;
    Flow missingPicture = PictureReply({"图"}, files.missing);
    missingPicture.replyText = "P";
    Flow noGroup = Invitation({"进群"}, {});
    noGroup.replyText = "G";
    const std::vector<Flow> stored = {
        AnyMessage("any"),         // 0: the stored empty keyword, before other flows
        Reply({"价格"}, "price"),  // 1
        emptyPieces,               // 2: "|x"
        onlyEmptyPieces,           // 3: "|", which answered every message
        noGroup,                   // 4
        Reply({"空"}, "  "),       // 5
        unknown,                   // 6
        missingPicture,            // 7
        Reply({" "}, "blank"),     // 8
    };
    FlowList list;
    Recorder recorder;
    list.Listeners().Attach(recorder);
    const std::vector<LoadProblem> problems = list.Load(stored);
    list.Listeners().Detach(recorder);

    // Problems come in row order and a row can have several: row 3 is a catch-all of only empty
    // pieces, so it is blank, stands before other flows and is a second catch-all.
    EXPECT_EQ(problems, (std::vector<LoadProblem>{
                            {0, Refusal::CatchAllNotLast},
                            {2, Refusal::EmptyKeyword},
                            {3, Refusal::EmptyKeyword},
                            {3, Refusal::CatchAllNotLast},
                            {3, Refusal::SecondCatchAll},
                            {4, Refusal::NoGroup},
                            {5, Refusal::EmptyText},
                            {6, Refusal::UnknownKind},
                            {7, Refusal::PictureMissing},
                            {8, Refusal::EmptyKeyword},
                        }));
    EXPECT_EQ(recorder.lines, Names{"reset of 9"});
    // Keyword rows 1, 2 and 4 to 8 keep their order at 0 to 6, and the catch-alls follow in stored
    // order: row 0 at 7, row 3 at 8.
    EXPECT_EQ(Replies(list.All()),
              (Names{"price", "X", "G", "  ", "?U", "P", "blank", "any", "bar"}))
        << "catch-alls moved last, stored order kept otherwise";
    EXPECT_EQ(list.At(1)->keywords, Names{"x"}) << "the empty piece is left out";
    EXPECT_TRUE(list.At(8)->catchAll) << "a list of empty pieces is the catch-all";
    EXPECT_EQ(list.At(4)->unknown, unknown.unknown) << "kept word for word";
    // Tried leaves out the invitation with no group, the blank reply, the unknown kind and the
    // second catch-all, but keeps the missing picture and the blank keyword.
    EXPECT_EQ(Replies(list.Tried()), (Names{"price", "X", "P", "blank", "any"}));

    EXPECT_EQ(Answer(list, "进群"), "any") << "the invitation without a group answers nothing";
    EXPECT_EQ(Answer(list, "空"), "any") << "an empty reply is not sent";
    EXPECT_EQ(Answer(list, "x"), "X");
    EXPECT_EQ(Answer(list, "a b"), "blank") << "a blank keyword matches as it always did";

    // The loaded list takes edits that add no catch-all, and refuses what would add one.
    EXPECT_EQ(list.Add(Reply({"新"}, "new")), (Placed{Refusal::None, 7}));
    EXPECT_EQ(list.Replace(0, Reply({"价格"}, "price2")), Refusal::None);
    // A third catch-all is refused although the list already holds two from the load.
    EXPECT_EQ(list.Add(AnyMessage("third")).refusal, Refusal::SecondCatchAll);
    // After the add at 7 the catch-alls sit at 8 and 9, so Remove(9) drops the second one and the
    // count goes from 10 back to 9.
    EXPECT_EQ(list.Remove(9), Refusal::None);
    EXPECT_EQ(list.Count(), 9u);
}

// Contents(list) returns the model's member for that list, and each content list reports which
// list it is.
TEST(FlowListTest, TheModelHoldsTheFlowsAndBothContentLists) {
    Model model;
    EXPECT_EQ(model.flows.Count(), 0u);
    EXPECT_EQ(&model.Contents(BroadcastList::Group), &model.groupContents);
    EXPECT_EQ(model.Contents(BroadcastList::Friend).List(), BroadcastList::Friend);
    EXPECT_EQ(model.Contents(BroadcastList::Group).List(), BroadcastList::Group);
}

}  // namespace
}  // namespace wxp::domain
