// The flow editor's steps and saving in add and modify mode, and the content editor.
#include <gtest/gtest.h>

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

using Saved = testing::RecordingStore::SavedFlow;
using testing::App;

class FlowEditorTest : public ::testing::Test {
  protected:
    FlowEditorTest() {
        App();
        int i = 0;
        for (const char* name : {"群A", "群B", "群C"})
            state.model.groups.Add(
                domain::Contact{.userName = "@@" + std::to_string(++i), .name = name});
    }

    FlowEditor& Open() {
        editor = std::make_unique<FlowEditor>(state.flowList, state.model.groups, store, dialogs);
        return *editor;
    }
    template <class W>
    W* Find(const char* name) {
        return testing::FindNamed<W>(*editor, name);
    }
    void Click(const char* button) { Find<QPushButton>(button)->click(); }
    QAbstractItemModel* Chooser() { return Find<QTableView>("超级列表框")->model(); }
    std::vector<int> TickedChooserRows() {
        std::vector<int> rows;
        for (int r = 0; r < Chooser()->rowCount(); ++r)
            if (Chooser()->data(Chooser()->index(r, 0), Qt::CheckStateRole).toInt() == Qt::Checked)
                rows.push_back(r);
        return rows;
    }

    domain::Model stateModel;

    views::WindowState state{stateModel};
    testing::RecordingStore store;
    testing::ScriptedDialogs dialogs;
    std::unique_ptr<FlowEditor> editor;
};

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
            shown += widget->isHidden() ? 'H' : widget->isEnabled() ? 'E' : 'D';
        }
        EXPECT_EQ(shown, c.expected) << trace;
    }
}

TEST_F(FlowEditorTest, AddModeStoresAReplyFlowOnEveryConfirm) {
    Open();
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("添加/修改营销流程"));
    EXPECT_EQ(editor->GetMode(), FlowEditor::Mode::Add);
    Click("第一步_消息操作按钮");
    Find<QLineEdit>("关键字消息编辑框")->setText(QStringLiteral("价格|多少钱"));
    Click("第二步_发消息按钮");
    Find<QPlainTextEdit>("消息回复编辑框")->setPlainText(QStringLiteral("九块九包邮"));
    Click("确定按钮1");
    Click("确定按钮1");

    const Saved expected{std::nullopt, {"消息类型", "价格|多少钱", "发送消息", "九块九包邮"}, ""};
    EXPECT_EQ(store.saved, (std::vector<Saved>{expected, expected}));
    EXPECT_EQ(dialogs.messages, QStringList({"操作成功！", "操作成功！"}));

    Click("关闭按钮1");
    EXPECT_EQ(store.reloads, 1);
}

TEST_F(FlowEditorTest, InvitationStoresTheTickedGroupsInChooserOrder) {
    Open();
    Click("第一步_红包操作按钮");
    Click("第二步_进群按钮");
    ASSERT_EQ(Chooser()->rowCount(), 3);
    EXPECT_EQ(Chooser()->data(Chooser()->index(2, 0)).toString(), QStringLiteral("3"));
    EXPECT_TRUE(TickedChooserRows().empty());
    // 全选 then 反选 leaves nothing ticked.
    Click("全选按钮");
    EXPECT_EQ(TickedChooserRows(), (std::vector<int>{0, 1, 2}));
    Click("反选按钮");
    EXPECT_TRUE(TickedChooserRows().empty());

    Chooser()->setData(Chooser()->index(2, 0), Qt::Checked, Qt::CheckStateRole);
    Chooser()->setData(Chooser()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    Click("确定按钮");

    EXPECT_EQ(store.saved,
              (std::vector<Saved>{
                  {std::nullopt, {"红包类型", "收到红包", "拉他进群", "群A,群C"}, "@@1,@@3"}}));
}

TEST_F(FlowEditorTest, ModifyModeReplaysTheSelectedRowAndRewritesItsRecord) {
    state.flowList.AppendRows({{"红包类型", "收到红包", "发送消息", "谢谢老板"},
                               {"消息类型", "进群", "拉他进群", "群A,群B"}});

    state.flowList.SetSelectedRow(0);
    Open();
    EXPECT_EQ(editor->GetMode(), FlowEditor::Mode::Modify);
    EXPECT_EQ(Find<QPlainTextEdit>("消息回复编辑框")->toPlainText(), QStringLiteral("谢谢老板"));
    EXPECT_FALSE(Find<QWidget>("第三步_回复分组框")->isHidden());
    Click("确定按钮1");
    EXPECT_EQ(store.saved,
              (std::vector<Saved>{{0u, {"红包类型", "收到红包", "发送消息", "谢谢老板"}, ""}}));

    // The groups of an invitation are chosen anew: none is ticked, and confirming without a
    // tick stores an empty group list.
    store = testing::RecordingStore{};
    state.flowList.SetSelectedRow(1);
    Open();
    EXPECT_EQ(Find<QLineEdit>("关键字消息编辑框")->text(), QStringLiteral("进群"));
    EXPECT_FALSE(Find<QWidget>("第三步_进群分组框")->isHidden());
    EXPECT_EQ(Chooser()->rowCount(), 3);
    EXPECT_TRUE(TickedChooserRows().empty());
    Click("确定按钮");
    EXPECT_EQ(store.saved, (std::vector<Saved>{{1u, {"消息类型", "进群", "拉他进群", ""}, ""}}));
}

TEST_F(FlowEditorTest, MessageAfterRedPacketStoresTheKeywordTypedAfterwards) {
    Open();
    Click("第一步_红包操作按钮");
    EXPECT_EQ(editor->Content(), "收到红包");
    Click("第一步_消息操作按钮");
    EXPECT_EQ(editor->Content(), "");
    Find<QLineEdit>("关键字消息编辑框")->setText(QStringLiteral("[图片]"));
    Click("第二步_发消息按钮");
    Click("确定按钮1");
    ASSERT_EQ(store.saved.size(), 1u);
    EXPECT_EQ(store.saved[0].flow.receivedKind, "消息类型");
    EXPECT_EQ(store.saved[0].flow.messageContent, "[图片]");
}

TEST_F(FlowEditorTest, PictureButtonPutsTheChosenFileIntoTheReplyBox) {
    Open();
    Click("第一步_消息操作按钮");
    Click("第二步_发消息按钮");
    auto* reply = Find<QPlainTextEdit>("消息回复编辑框");
    reply->setPlainText(QStringLiteral("旧的文字"));

    dialogs.chosenFile.clear();  // cancelled: nothing changes
    Click("图片按钮");
    EXPECT_EQ(reply->toPlainText(), QStringLiteral("旧的文字"));

    dialogs.chosenFile = QStringLiteral("/data/图片/a.png");
    Click("图片按钮");
    EXPECT_EQ(reply->toPlainText(), QStringLiteral("[图片]/data/图片/a.png"));
    EXPECT_EQ(dialogs.filters.last(), QString::fromUtf8(kPictureFileFilter));
}

TEST_F(FlowEditorTest, AFailedSaveIsNotReportedAsSuccess) {
    store.succeed = false;
    Open();
    Click("第一步_消息操作按钮");
    Click("第二步_发消息按钮");
    Click("确定按钮1");
    EXPECT_EQ(store.saved.size(), 1u);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST(ContentEditorTest, AddsOnEveryPressTakesPicturesAndReloadsOnClose) {
    App();
    testing::RecordingStore store;
    testing::ScriptedDialogs dialogs;
    ContentEditor editor(domain::BroadcastList::Friend, store, dialogs);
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
    for (int i = 0; i < 3; ++i) add->click();
    using Added = std::pair<domain::BroadcastList, std::string>;
    const Added once{domain::BroadcastList::Friend, "新品上架"};
    EXPECT_EQ(store.addedContents, (std::vector<Added>{once, once, once}));
    EXPECT_EQ(dialogs.messages, QStringList({"添加成功！", "添加成功！", "添加成功！"}));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("新品上架"));  // stays for the next one

    dialogs.chosenFile = QStringLiteral("/home/u/b.jpg");
    picture->click();
    EXPECT_EQ(text->toPlainText(), QStringLiteral("[图片]/home/u/b.jpg"));

    store.succeed = false;  // the store's prompt line tells; no success is claimed
    add->click();
    EXPECT_EQ(dialogs.messages.size(), 3);

    EXPECT_EQ(store.reloads, 0);
    close->click();
    EXPECT_EQ(store.reloads, 1);
}

TEST(ContentEditorTest, RefusesUnknownFieldsAndPreviewsForTheChosenTarget) {
    App();
    testing::RecordingStore store;
    testing::ScriptedDialogs dialogs;
    domain::Model windowModel;
    views::WindowState window{windowModel};
    window.model.friends.Add(domain::Contact{.userName = "@lin", .name = "林小雨"});
    window.model.friends.Add(
        domain::Contact{.userName = "@zhou", .name = "老周", .remarkName = "周师傅"});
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
    EXPECT_EQ(preview->text(), QStringLiteral("周师傅您好，{新品}"));
    target->setCurrentIndex(1);
    EXPECT_EQ(preview->text(), QStringLiteral("林小雨您好，{新品}"));

    // An unknown field is named, in the preview and when saving, and nothing is saved.
    text->setPlainText(QStringLiteral("您好{xyz}"));
    EXPECT_TRUE(preview->text().startsWith(QStringLiteral("未知字段：{xyz}")));
    add->click();
    EXPECT_TRUE(store.addedContents.empty());
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("未知字段：{xyz}")));

    text->setPlainText(QStringLiteral("{昵称}，早"));
    add->click();
    EXPECT_EQ(store.addedContents.size(), 1u);
}

TEST(FileFilterTest, WindowNotationBecomesQtFilters) {
    // One filter for every picture kind: none is hidden until another filter is chosen.
    EXPECT_EQ(ToQtFileFilter(QString::fromUtf8(kPictureFileFilter)),
              QStringLiteral("图片 (*.jpg *.jpeg *.png *.gif *.bmp)"));
    EXPECT_EQ(ToQtFileFilter(QStringLiteral("CSV 文件|*.csv|图片|*.jpg;*.png")),
              QStringLiteral("CSV 文件 (*.csv);;图片 (*.jpg *.png)"));
}

}  // namespace
}  // namespace wxp::gui
