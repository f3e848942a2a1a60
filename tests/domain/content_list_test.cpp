/*
 * These tests cover ContentList, an ordered list of text and picture contents kept per
 * BroadcastList. Add, Remove and Move return a Refusal, and a refused edit leaves both the rows
 * and the listeners untouched. Accepted edits notify each attached ContentListener in order once
 * the change is made, so a listener may read the list. All returns a Snapshot that later edits do
 * not alter. Load replaces every row with a single reset and reports, by index, each row that Add
 * would refuse. PictureFiles supplies paths to real files and to bad ones.
 */
#include "domain/content_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "picture_files.h"

namespace wxp::domain {
namespace {

using Lines = std::vector<std::string>;

std::string Shown(const Content& content) {
    return content.kind == ContentKind::Text ? content.text : "pic:" + content.path;
}

Lines Shown(const ContentList::Snapshot& contents) {
    Lines shown;
    for (const Content& content : *contents) shown.push_back(Shown(content));
    return shown;
}

class Recorder final : public ContentListener {
  public:
    void OnInserted(const ContentList& list, std::size_t index) override {
        Line(list, "insert " + std::to_string(index) + " " + Shown(*list.At(index)));
    }
    void OnReplaced(const ContentList& list, std::size_t index) override {
        Line(list, "replace " + std::to_string(index));
    }
    void OnRemoved(const ContentList& list, std::size_t index) override {
        Line(list, "remove " + std::to_string(index));
    }
    void OnMoved(const ContentList& list, std::size_t from, std::size_t to) override {
        Line(list,
             "move " + std::to_string(from) + ">" + std::to_string(to) + " " + Shown(*list.At(to)));
    }
    void OnReset(const ContentList& list) override { Line(list, "reset"); }
    Lines lines;

  private:
    void Line(const ContentList& list, std::string line) {
        // Each line records the list kind and the count read inside the callback; an insert into
        // an empty list reads of 1, which shows the notice arrives after the change.
        lines.push_back((list.List() == BroadcastList::Group ? "group " : "friend ") + line +
                        " of " + std::to_string(list.Count()));
    }
};

// An empty or blank content once went out to a real group as an empty message.
TEST(ContentListTest, EveryRefusalLeavesTheListAsItWas) {
    const PictureFiles files;
    struct Case {
        const char* label;
        std::function<Refusal(ContentList&)> edit;
        Refusal refusal;
    };
    const auto add = [](Content content) {
        // The outer lambda copies the content into the edit, so each case makes its own Add call
        // on a fresh list.
        return [content](ContentList& list) { return list.Add(content).refusal; };
    };
    const std::vector<Case> cases = {
        {"empty text", add(Content::Text("")), Refusal::EmptyText},
        {"blank text", add(Content::Text("   ")), Refusal::EmptyText},
        {"full-width blanks and a line break", add(Content::Text("\u3000\r\n")),
         Refusal::EmptyText},
        {"a missing picture", add(Content::Picture(files.missing)), Refusal::PictureMissing},
        {"a picture without a path", add(Content::Picture("")), Refusal::PictureMissing},
        {"a directory", add(Content::Picture(files.directory)), Refusal::PictureMissing},
        {"a text file named as a picture", add(Content::Picture(files.text)), Refusal::NotAPicture},
        {"an empty file", add(Content::Picture(files.empty)), Refusal::NotAPicture},
        {"remove past the end", [](ContentList& list) { return list.Remove(1); },
         Refusal::NoSuchIndex},
        {"move past the end", [](ContentList& list) { return list.Move(1, 0); },
         Refusal::NoSuchIndex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ContentList list(BroadcastList::Group);
        // This seed row gives each refusal something to leave intact, and it makes index 1 lie
        // past the end for Remove and Move.
        ASSERT_TRUE(list.Add(Content::Text("已有")).Done());
        Recorder recorder;
        list.Listeners().Attach(recorder);
        EXPECT_EQ(c.edit(list), c.refusal);
        EXPECT_EQ(Shown(list.All()), Lines{"已有"});
        EXPECT_TRUE(recorder.lines.empty());
        list.Listeners().Detach(recorder);
    }
}

TEST(ContentListTest, EditsKeepTheOrderAndAreHeardInOrder) {
    const PictureFiles files;
    ContentList list(BroadcastList::Friend);
    Recorder recorder;
    list.Listeners().Attach(recorder);
    // The text is stored with its spaces; only text that is blank all through is refused.
    EXPECT_EQ(list.Add(Content::Text(" 周末见 ")), (Placed{Refusal::None, 0}));
    for (const std::string& path : {files.jpeg, files.png, files.gif, files.bmp})
        EXPECT_TRUE(list.Add(Content::Picture(path)).Done()) << path;
    const ContentList::Snapshot before = list.All();
    // Trace: moving 0 to 4 gives jpeg, png, gif, bmp, text; moving 3 to 0 puts bmp first; Move(2,
    // 2) succeeds with no notice; removing 1 drops jpeg, which leaves bmp, png, gif, text.
    EXPECT_EQ(list.Move(0, 4), Refusal::None);
    EXPECT_EQ(list.Move(3, 0), Refusal::None);
    EXPECT_EQ(list.Move(2, 2), Refusal::None);
    EXPECT_EQ(list.Remove(1), Refusal::None);
    list.Listeners().Detach(recorder);

    const auto pic = [](const std::string& path) { return "pic:" + path; };
    EXPECT_EQ(Shown(list.All()),
              (Lines{pic(files.bmp), pic(files.png), pic(files.gif), " 周末见 "}));
    EXPECT_EQ(Shown(before),
              (Lines{" 周末见 ", pic(files.jpeg), pic(files.png), pic(files.gif), pic(files.bmp)}))
        << "a snapshot taken earlier is unchanged";
    EXPECT_EQ(
        recorder.lines,
        (Lines{"friend insert 0  周末见  of 1", "friend insert 1 " + pic(files.jpeg) + " of 2",
               "friend insert 2 " + pic(files.png) + " of 3",
               "friend insert 3 " + pic(files.gif) + " of 4",
               "friend insert 4 " + pic(files.bmp) + " of 5", "friend move 0>4  周末见  of 5",
               "friend move 3>0 " + pic(files.bmp) + " of 5", "friend remove 1 of 4"}));
}

// What was stored is loaded whole; a blank text is kept (and said) but never sent.
TEST(ContentListTest, LoadKeepsEveryStoredRowAndReportsWhatAddWouldRefuse) {
    const PictureFiles files;
    ContentList list(BroadcastList::Group);
    list.Add(Content::Text("old"));
    Recorder recorder;
    list.Listeners().Attach(recorder);
    const std::vector<LoadProblem> problems =
        list.Load({Content::Text("早上好"), Content::Text(""), Content::Picture(files.missing),
                   Content::Text(" "), Content::Picture(files.text), Content::Picture(files.png)});
    list.Listeners().Detach(recorder);
    EXPECT_EQ(problems, (std::vector<LoadProblem>{{1, Refusal::EmptyText},
                                                  {2, Refusal::PictureMissing},
                                                  {3, Refusal::EmptyText},
                                                  {4, Refusal::NotAPicture}}));
    // A single reset with a count of 6 shows that the old row was replaced, not appended to, and
    // that no per-row inserts were sent.
    EXPECT_EQ(recorder.lines, Lines{"group reset of 6"});
    std::vector<bool> sendable;
    // Only the two blank texts fail Sendable; the missing picture and the text file still pass it,
    // though Load reported them.
    for (const Content& content : *list.All()) sendable.push_back(ContentList::Sendable(content));
    EXPECT_EQ(sendable, (std::vector<bool>{true, false, true, false, true, true}));
}

}  // namespace
}  // namespace wxp::domain
