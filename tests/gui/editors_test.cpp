// The flow editor's steps and saving in add and modify mode, and the content editor.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include "domain/contacts.h"
#include "gui/content_editor.h"
#include "gui/dialogs.h"
#include "gui/flow_editor.h"
#include "gui_test_support.h"
#include "views/window_state.h"

namespace wxp::gui {
namespace {

using domain::Flow;
using domain::FlowAction;
using domain::FlowTrigger;
using testing::App;

// Fixture for the flow editor tests. Each test builds a fresh FlowEditor over three groups, with
// recording actions and scripted dialogs standing in for the list commands and message boxes.
class FlowEditorTest : public ::testing::Test {
  protected:
    // App() runs first so a QApplication exists before any widget is made. The pre-increment gives
    // the user names "@@1", "@@2" and "@@3" to 群A, 群B and 群C, and the chooser rows the tests read
    // follow this order as rows 0, 1 and 2.
    FlowEditorTest() {
        App();
        int i = 0;
        for (const char* name : {"群A", "群B", "群C"})
            state.model.groups.Add(
                domain::Contact{.userName = "@@" + std::to_string(++i), .name = name});
    }

    // Replacing the unique_ptr destroys any earlier editor, so Find and Click always reach the
    // latest one. With no flow given the editor is expected in Add mode; with a FlowToEdit it is
    // expected in Modify mode.
    FlowEditor& Open(std::optional<FlowToEdit> edited = std::nullopt) {
        editor =
            std::make_unique<FlowEditor>(std::move(edited), state.model.groups, actions, dialogs);
        return *editor;
    }
    template <class W>
    W* Find(const char* name) {
        // Searches the current editor only, so Open must have been called first; `editor` is null
        // until then.
        return testing::FindNamed<W>(*editor, name);
    }
    void Click(const char* button) { Find<QPushButton>(button)->click(); }
    // The group chooser's table model; its column 0 carries the check state the tests tick and
    // read.
    QAbstractItemModel* Chooser() { return Find<QTableView>("超级列表框")->model(); }
    // Scans column 0's CheckStateRole top to bottom, so rows come back ascending: ticks set on
    // rows 2 then 0 are read as {0, 2}.
    std::vector<int> TickedChooserRows() {
        std::vector<int> rows;
        for (int r = 0; r < Chooser()->rowCount(); ++r)
            if (Chooser()->data(Chooser()->index(r, 0), Qt::CheckStateRole).toInt() == Qt::Checked)
                rows.push_back(r);
        return rows;
    }

    // Declared before `state` because members are built in declaration order and `state` is
    // constructed from this model.
    domain::Model stateModel;

    views::WindowState state{stateModel};
    // These are declared before `editor`, so the editor is destroyed before the objects it was
    // given.
    testing::RecordingActions actions;
    testing::ScriptedDialogs dialogs;
    std::unique_ptr<FlowEditor> editor;
};

// Every case opens a new editor, so the clicks of one case never carry into the next.
TEST_F(FlowEditorTest, EachStepButtonShowsHidesAndEnablesItsParts) {
    // One letter per part, in this order: H hidden, E shown and enabled, D shown and disabled.
    const char* parts[] = {"第一步_红包操作按钮", "第一步_消息操作按钮", "第二步_消息分组框",
                           "第二步_下一步标签",   "第二步_进群按钮",     "第二步_发消息按钮",
                           "第三步_回复分组框",   "第三步_进群分组框"};
    struct Case {
        std::vector<const char*> clicks;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "EEHHHHHH"},
        {{"第一步_红包操作按钮"}, "DEHEEEHH"},
        {{"第一步_消息操作按钮"}, "EDEHEEHH"},
        {{"第一步_红包操作按钮", "第二步_发消息按钮"}, "DEHEEDEH"},
        {{"第一步_红包操作按钮", "第二步_进群按钮"}, "DEHEDEHE"},
        {{"第一步_消息操作按钮", "第二步_发消息按钮", "第二步_进群按钮"}, "EDEHDEHE"},
        // Choosing again in step 1 takes step 3 away and offers both actions again.
        {{"第一步_红包操作按钮", "第二步_进群按钮", "第一步_消息操作按钮"}, "EDEHEEHH"},
    };
    // Example: a single click on 第一步_红包操作按钮 yields "DEHEEEHH". The chosen button is disabled, the
    // other stays usable, step 2's message box stays hidden, and its label and both action buttons
    // are shown. Both step 3 boxes stay hidden.
    for (const Case& c : cases) {
        Open();
        std::string trace;
        for (const char* click : c.clicks) {
            Click(click);
            trace += std::string(click) + " ";
        }
        std::string shown;
        for (const char* part : parts) {
            auto* widget = Find<QWidget>(part);
            // isHidden is tested first, so a part that is both hidden and disabled reads H.
            // isHidden reports the widget's own hidden flag, so it works although the editor is
            // never shown and isVisible would be false everywhere.
            shown += widget->isHidden() ? 'H' : widget->isEnabled() ? 'E' : 'D';
        }
        // The click trace is streamed so a failing case names its sequence.
        EXPECT_EQ(shown, c.expected) << trace;
    }
}

// Two confirms give two equal added flows and no replacement, so a first successful add does not
// switch the editor into Modify mode.
TEST_F(FlowEditorTest, AddModeAddsAReplyFlowOnEveryConfirm) {
    Open();
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("添加/修改营销流程"));
    EXPECT_EQ(editor->GetMode(), FlowEditor::Mode::Add);
    Click("第一步_消息操作按钮");
    // The '|' splits the text into the keywords {"价格", "多少钱"} and marks the flow as a keyword
    // list.
    Find<QLineEdit>("关键字消息编辑框")->setText(QStringLiteral("价格|多少钱"));
    Click("第二步_发消息按钮");
    Find<QPlainTextEdit>("消息回复编辑框")->setPlainText(QStringLiteral("九块九包邮"));
    Click("确定按钮1");
    Click("确定按钮1");

    const Flow expected{
        .keywords = {"价格", "多少钱"}, .keywordList = true, .replyText = "九块九包邮"};
    EXPECT_EQ(actions.addedFlows, (std::vector<Flow>{expected, expected}));
    EXPECT_TRUE(actions.replacedFlows.empty());
    EXPECT_EQ(dialogs.messages, QStringList({"操作成功！", "操作成功！"}));
}

TEST_F(FlowEditorTest, InvitationAddsTheTickedGroupsInChooserOrder) {
    Open();
    Click("第一步_红包操作按钮");
    Click("第二步_进群按钮");
    // One row per fixture group; the test expects row 2's first column to read "3".
    ASSERT_EQ(Chooser()->rowCount(), 3);
    EXPECT_EQ(Chooser()->data(Chooser()->index(2, 0)).toString(), QStringLiteral("3"));
    EXPECT_TRUE(TickedChooserRows().empty());
    EXPECT_TRUE(Find<QLabel>("缺少的群标签")->isHidden());
    // 全选 then 反选 leaves nothing ticked.
    Click("全选按钮");
    EXPECT_EQ(TickedChooserRows(), (std::vector<int>{0, 1, 2}));
    Click("反选按钮");
    EXPECT_TRUE(TickedChooserRows().empty());

    // Row 2 is ticked before row 0, yet the flow below lists 群A before 群C. The groups follow
    // chooser order, not tick order.
    Chooser()->setData(Chooser()->index(2, 0), Qt::Checked, Qt::CheckStateRole);
    Chooser()->setData(Chooser()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    Click("确定按钮");

    // The red packet step fills in the keyword 收到红包 by itself, and an invitation is expected with
    // groupList set even for two groups.
    const Flow expected{.trigger = FlowTrigger::RedPacket,
                        .keywords = {"收到红包"},
                        .action = FlowAction::Invite,
                        .groups = {"群A", "群C"},
                        .groupList = true};
    EXPECT_EQ(actions.addedFlows, (std::vector<Flow>{expected}));
}

// A flow opens with everything it holds, and confirming it unchanged gives it back whole: the
// keywords as a list or one, the catch-all, a picture, an invitation's groups (those the group
// list no longer holds are said and kept).
TEST_F(FlowEditorTest, ModifyModeOpensTheWholeFlowAndGivesItBackUnchanged) {
    struct Case {
        const char* what;
        Flow flow;
        const char* keywordText;
        bool catchAll;
        const char* replyText;          // nullptr: the invitation's part shows
        std::vector<int> tickedGroups;  // invitations
        const char* missingGroups;      // invitations; "" when none
    };
    // The "价格|" case shows that a trailing bar is what tells a one-keyword list from a single
    // keyword. A picture flow opens as "[图片]" plus its path in the reply box.
    const Case cases[] = {
        {"red packet",
         {.trigger = FlowTrigger::RedPacket, .keywords = {"收到红包"}, .replyText = "谢谢老板"},
         "",
         false,
         "谢谢老板",
         {},
         ""},
        {"one keyword", {.keywords = {"价格"}, .replyText = "十元"}, "价格", false, "十元", {}, ""},
        {"a list of one keyword",
         {.keywords = {"价格"}, .keywordList = true, .replyText = "十元"},
         "价格|",
         false,
         "十元",
         {},
         ""},
        {"catch-all",
         {.catchAll = true, .replyText = "稍后回复您"},
         "",
         true,
         "稍后回复您",
         {},
         ""},
        {"picture",
         {.keywords = {"实拍"}, .action = FlowAction::SendPicture, .picturePath = "/p/a.png"},
         "实拍",
         false,
         "[图片]/p/a.png",
         {},
         ""},
        {"invitation",
         {.keywords = {"进群", "福利"},
          .keywordList = true,
          .action = FlowAction::Invite,
          .groups = {"群B"}},
         "进群|福利",
         false,
         nullptr,
         {1},
         ""},
        {"invitation naming a group the list lacks",
         {.keywords = {"进群"},
          .action = FlowAction::Invite,
          .groups = {"旧群", "群C", "群A"},
          .groupList = true},
         "进群",
         false,
         nullptr,
         {0, 2},
         "不在群列表中：旧群（保存时保留）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resetting the recorder means replacedFlows holds only this case's confirm, so the size
        // check of 1 stays exact.
        actions = testing::RecordingActions{};
        // Index 4 has to come back unchanged as the first member of the recorded replacement.
        Open(FlowToEdit{4, c.flow});
        EXPECT_EQ(editor->GetMode(), FlowEditor::Mode::Modify);
        // A message flow shows its keywords, and the catch-all box disables the keyword box. A red
        // packet flow instead shows its step 1 button disabled as the one chosen.
        if (c.flow.trigger == FlowTrigger::Message) {
            EXPECT_EQ(Find<QLineEdit>("关键字消息编辑框")->text().toStdString(), c.keywordText);
            EXPECT_EQ(Find<QCheckBox>("任何消息选择框")->isChecked(), c.catchAll);
            EXPECT_EQ(Find<QLineEdit>("关键字消息编辑框")->isEnabled(), !c.catchAll);
        } else {
            EXPECT_FALSE(Find<QPushButton>("第一步_红包操作按钮")->isEnabled());
        }
        // A null replyText selects the invitation branch, which confirms with 确定按钮 rather than the
        // reply box's 确定按钮1.
        if (c.replyText != nullptr) {
            EXPECT_FALSE(Find<QWidget>("第三步_回复分组框")->isHidden());
            EXPECT_EQ(Find<QPlainTextEdit>("消息回复编辑框")->toPlainText().toStdString(),
                      c.replyText);
            Click("确定按钮1");
        } else {
            EXPECT_FALSE(Find<QWidget>("第三步_进群分组框")->isHidden());
            EXPECT_EQ(TickedChooserRows(), c.tickedGroups);
            auto* missing = Find<QLabel>("缺少的群标签");
            EXPECT_EQ(missing->text().toStdString(), c.missingGroups);
            // The missing-group label is hidden exactly when there is no missing text.
            EXPECT_EQ(missing->isHidden(), std::string_view(c.missingGroups).empty());
            Click("确定按钮");
        }
        ASSERT_EQ(actions.replacedFlows.size(), 1u);
        EXPECT_EQ(actions.replacedFlows[0].first, 4u);
        // The whole flow is compared, so 旧群 and the original order {"旧群", "群C", "群A"} must survive
        // even though only rows {0, 2} show ticked.
        EXPECT_EQ(actions.replacedFlows[0].second, c.flow);
        EXPECT_TRUE(actions.addedFlows.empty());
    }
}

// Groups are read back through EditedFlow without confirming, so nothing reaches the actions.
TEST_F(FlowEditorTest, ChangedGroupsKeepTheOpenedOrderAndTheGroupsTheListLacks) {
    Open(FlowToEdit{0,
                    {.keywords = {"进群"},
                     .action = FlowAction::Invite,
                     .groups = {"群C", "旧群", "群A"},
                     .groupList = true}});
    // 群A unticked, 群B ticked: 群C and the lacking 旧群 stay where they were.
    Chooser()->setData(Chooser()->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
    Chooser()->setData(Chooser()->index(1, 0), Qt::Checked, Qt::CheckStateRole);
    // 群A drops out and 群C and 旧群 keep their places. The newly ticked 群B is appended at the end,
    // not put at its chooser position.
    EXPECT_EQ(editor->EditedFlow().groups, (std::vector<std::string>{"群C", "旧群", "群B"}));
    // Even with nothing ticked, the lacking group is kept rather than dropped.
    Click("反选按钮");
    // Only 旧群 is expected afterwards, so no chooser row counts as ticked once 反选 has been pressed
    // here.
    EXPECT_EQ(editor->EditedFlow().groups, (std::vector<std::string>{"旧群"}));
}

// Switching from red packet to message clears the automatic 收到红包 keyword. The typed "[图片]" then
// stays an ordinary text keyword.
TEST_F(FlowEditorTest, MessageAfterRedPacketTakesTheKeywordTypedAfterwards) {
    Open();
    Click("第一步_红包操作按钮");
    EXPECT_EQ(editor->EditedFlow().keywords, (std::vector<std::string>{"收到红包"}));
    EXPECT_EQ(editor->EditedFlow().trigger, FlowTrigger::RedPacket);
    Click("第一步_消息操作按钮");
    EXPECT_TRUE(editor->EditedFlow().keywords.empty());
    Find<QLineEdit>("关键字消息编辑框")->setText(QStringLiteral("[图片]"));
    Click("第二步_发消息按钮");
    Find<QPlainTextEdit>("消息回复编辑框")->setPlainText(QStringLiteral("收到"));
    Click("确定按钮1");
    ASSERT_EQ(actions.addedFlows.size(), 1u);
    EXPECT_EQ(actions.addedFlows[0].trigger, FlowTrigger::Message);
    EXPECT_EQ(actions.addedFlows[0].keywords, (std::vector<std::string>{"[图片]"}));
}

TEST_F(FlowEditorTest, PictureButtonMakesAPictureReply) {
    Open();
    Click("第一步_消息操作按钮");
    Click("第二步_发消息按钮");
    auto* reply = Find<QPlainTextEdit>("消息回复编辑框");
    reply->setPlainText(QStringLiteral("旧的文字"));

    // An empty chosenFile stands for a cancelled dialog and must leave the typed reply untouched.
    dialogs.chosenFile.clear();  // cancelled: nothing changes
    Click("图片按钮");
    EXPECT_EQ(reply->toPlainText(), QStringLiteral("旧的文字"));

    dialogs.chosenFile = QStringLiteral("/data/图片/a.png");
    Click("图片按钮");
    EXPECT_EQ(reply->toPlainText(), QStringLiteral("[图片]/data/图片/a.png"));
    // The filter reaches OpenFile exactly as kPictureFileFilter holds it; the recorder sees it
    // before any conversion the dialog may do.
    EXPECT_EQ(dialogs.filters.last(), QString::fromUtf8(kPictureFileFilter));
    const Flow flow = editor->EditedFlow();
    EXPECT_EQ(flow.action, FlowAction::SendPicture);
    EXPECT_EQ(flow.picturePath, "/data/图片/a.png");
    // A picture flow keeps the path in picturePath without the "[图片]" prefix and leaves replyText
    // empty.
    EXPECT_TRUE(flow.replyText.empty());
}

TEST_F(FlowEditorTest, OnlyADoneEditIsReportedAsSuccess) {
    Open();
    Click("第一步_消息操作按钮");
    Click("第二步_发消息按钮");
    // A store failure makes the editor show nothing itself. A refusal shows its own text. Both
    // attempts still reach AddFlow, which is why two flows are recorded.
    actions.result.storeFailed = true;  // a notice says so; nothing more here
    Click("确定按钮1");
    EXPECT_TRUE(dialogs.messages.isEmpty());
    actions.result = {.refusal = domain::Refusal::EmptyKeyword};
    Click("确定按钮1");
    EXPECT_EQ(dialogs.messages,
              QStringList({"关键词不能为空（要回复任何消息，请选择“任何消息”）"}));
    EXPECT_EQ(actions.addedFlows.size(), 2u);
}

TEST(ContentEditorTest, AddsOnEveryPressAndTakesPictures) {
    App();
    testing::RecordingActions actions;
    testing::ScriptedDialogs dialogs;
    // The Friend list is recorded alongside each added content.
    ContentEditor editor(domain::BroadcastList::Friend, actions, dialogs);
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("添加群发内容"));
    auto* text = editor.findChild<QPlainTextEdit*>(QStringLiteral("编辑框1"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->toPlainText().isEmpty());
    auto* add = editor.findChild<QPushButton*>(QStringLiteral("按钮1"));
    auto* picture = editor.findChild<QPushButton*>(QStringLiteral("按钮3"));
    auto* close = editor.findChild<QPushButton*>(QStringLiteral("按钮2"));
    ASSERT_TRUE(add && picture && close);
    EXPECT_EQ(add->text(), QStringLiteral("确定添加"));

    text->setPlainText(QStringLiteral("新品上架"));
    // Three presses give three adds and three success messages, and the text stays, so the editor
    // neither clears nor closes after adding.
    for (int i = 0; i < 3; ++i) add->click();
    using Added = std::pair<domain::BroadcastList, domain::Content>;
    const Added once{domain::BroadcastList::Friend, domain::Content::Text("新品上架")};
    EXPECT_EQ(actions.addedContents, (std::vector<Added>{once, once, once}));
    EXPECT_EQ(dialogs.messages, QStringList({"添加成功！", "添加成功！", "添加成功！"}));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("新品上架"));  // stays for the next one

    dialogs.chosenFile = QStringLiteral("/home/u/b.jpg");
    // The picture button rewrites the text to "[图片]" plus the path, and the next add turns that
    // text into Content::Picture.
    picture->click();
    EXPECT_EQ(text->toPlainText(), QStringLiteral("[图片]/home/u/b.jpg"));
    add->click();
    EXPECT_EQ(actions.addedContents.back().second, domain::Content::Picture("/home/u/b.jpg"));

    actions.result.storeFailed = true;  // a notice tells; no success is claimed
    add->click();
    // Still 4, from three text adds and one picture add; the failed store added no message.
    EXPECT_EQ(dialogs.messages.size(), 4);
    actions.result = {.refusal = domain::Refusal::PictureMissing};
    add->click();
    EXPECT_EQ(dialogs.messages.last(), QStringLiteral("图片文件不存在或无法读取"));
}

TEST(ContentEditorTest, RefusesUnknownFieldsAndPreviewsForTheChosenTarget) {
    App();
    testing::RecordingActions store;
    testing::ScriptedDialogs dialogs;
    domain::Model windowModel;
    views::WindowState window{windowModel};
    window.model.friends.Add(domain::Contact{.userName = "@lin", .name = "林小雨"});
    window.model.friends.Add(
        domain::Contact{.userName = "@zhou", .name = "老周", .remarkName = "周师傅"});
    // Ticking 老周 puts him first among the preview targets, ahead of 林小雨 who was added first.
    window.model.friends.SetTicked(1, true);
    ContentEditor editor(domain::BroadcastList::Friend, store, dialogs);
    editor.SetPreviewTargets(window.model.friends);
    auto* text = editor.findChild<QPlainTextEdit*>(QStringLiteral("编辑框1"));
    auto* add = editor.findChild<QPushButton*>(QStringLiteral("按钮1"));
    auto* target = editor.findChild<QComboBox*>(QStringLiteral("预览对象"));
    auto* preview = editor.findChild<QLabel*>(QStringLiteral("预览"));
    ASSERT_TRUE(text && add && target && preview);

    // The ticked friend comes first; the preview fills the fields for the one chosen.
    ASSERT_EQ(target->count(), 2);
    EXPECT_EQ(target->itemText(0), QStringLiteral("老周"));
    text->setPlainText(QStringLiteral("{备注}您好，{{新品}}"));
    // {备注} takes the remark name 周师傅, and the doubled braces in {{新品}} come out as the literal
    // {新品}.
    EXPECT_EQ(preview->text(), QStringLiteral("周师傅您好，{新品}"));
    target->setCurrentIndex(1);
    // 林小雨 has no remark name, and the preview is expected to show her name in its place.
    EXPECT_EQ(preview->text(), QStringLiteral("林小雨您好，{新品}"));

    // An unknown field is named, in the preview and when saving, and nothing is saved.
    text->setPlainText(QStringLiteral("您好{xyz}"));
    EXPECT_TRUE(preview->text().startsWith(QStringLiteral("未知字段：{xyz}")));
    add->click();
    // A text with an unknown field is not passed to the store at all, and the message names the
    // field.
    EXPECT_TRUE(store.addedContents.empty());
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("未知字段：{xyz}")));

    // {昵称} is a known field, so this text is saved.
    text->setPlainText(QStringLiteral("{昵称}，早"));
    add->click();
    EXPECT_EQ(store.addedContents.size(), 1u);
}

// Each "name|pattern" pair becomes "name (patterns)", ';' between patterns becomes a space, and
// the pairs are joined with ";;".
TEST(FileFilterTest, WindowNotationBecomesQtFilters) {
    // One filter for every picture kind: none is hidden until another filter is chosen.
    EXPECT_EQ(ToQtFileFilter(QString::fromUtf8(kPictureFileFilter)),
              QStringLiteral("图片 (*.jpg *.jpeg *.png *.gif *.bmp)"));
    EXPECT_EQ(ToQtFileFilter(QStringLiteral("CSV 文件|*.csv|图片|*.jpg;*.png")),
              QStringLiteral("CSV 文件 (*.csv);;图片 (*.jpg *.png)"));
}

}  // namespace
}  // namespace wxp::gui
