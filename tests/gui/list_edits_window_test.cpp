// The flows and broadcast contents edited in the window over the program's real list commands
// and store: what a shop owner met (an invitation opened without its group, a blank content
// added, an empty keyword answering everything) refused or fixed, and flows put in order.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <fstream>

#include "gui/content_editor.h"
#include "gui/flow_editor.h"
#include "gui/main_window.h"
#include "gui_test_support.h"
#include "marketing/list_commands.h"
#include "support/temp_dir.h"

namespace wxp::gui {
namespace {

using marketing::FlowRecord;
using testing::App;
using testing::Settle;

class ListEditsWindowTest : public ::testing::Test {
  protected:
    ListEditsWindowTest() {
        App();
        EXPECT_EQ(lists.Open(temp.Path()), marketing::MarketingStore::OpenStatus::Created);
        int i = 0;
        for (const char* name : {"新客群", "老客户福利群"})
            model.groups.Add(domain::Contact{.userName = "@@" + std::to_string(++i), .name = name});
    }

    // As the program starts: the lists read from the store, then the window.
    void Start(const std::vector<FlowRecord>& flows) {
        for (const FlowRecord& flow : flows) ASSERT_TRUE(store.AddFlow(flow));
        lists.Load();
        window = std::make_unique<MainWindow>(state, actions, dialogs, MainWindowHooks{},
                                              MainWindowOptions{QStringLiteral("t"), false});
    }

    template <class W>
    W* Find(const QObject& root, const char* name) {
        return testing::FindNamed<W>(root, name);
    }
    QTableView* View(const char* name) { return Find<QTableView>(*window, name); }
    void Click(const QObject& root, const char* name) { Find<QPushButton>(root, name)->click(); }
    void SelectFlow(int row) {
        window->FlushPending();
        QTableView* flows = View("a_流程超级列表框");
        if (row < 0)
            flows->clearSelection();
        else
            flows->setCurrentIndex(flows->model()->index(row, 0));
    }
    FlowEditor* OpenFlowEditor(int row) {
        SelectFlow(row);
        Click(*window, "a_添加新操作按钮");
        return window->findChild<FlowEditor*>();
    }
    std::vector<std::string> ShownKeywords() {
        window->FlushPending();
        auto* flows = View("a_流程超级列表框")->model();
        std::vector<std::string> shown;
        for (int r = 0; r < flows->rowCount(); ++r)
            shown.push_back(flows->data(flows->index(r, 1)).toString().toStdString());
        return shown;
    }
    std::vector<std::string> StoredKeywords() {
        std::vector<std::string> stored;
        const std::vector<FlowRecord> flows = store.Flows().value_or(std::vector<FlowRecord>{});
        for (const FlowRecord& flow : flows) stored.push_back(flow.messageContent);
        return stored;
    }

    const test::TempDir temp;
    domain::Model model;
    views::WindowState state{model};
    marketing::MarketingStore store;
    marketing::ListCommands lists{store, model};
    ListCommandActions actions{lists};
    testing::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

const QString kDone = QStringLiteral("操作成功！");

// An invitation opens with its group ticked, and saving it keeps the group; unticking every
// group is refused rather than stored as an invitation into nothing.
TEST_F(ListEditsWindowTest, AnInvitationOpensWithItsGroupAndKeepsIt) {
    const FlowRecord invitation{"消息类型", "进群|福利", "拉他进群", "老客户福利群"};
    Start({invitation});
    FlowEditor* editor = OpenFlowEditor(0);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetMode(), FlowEditor::Mode::Modify);
    EXPECT_EQ(Find<QLineEdit>(*editor, "关键字消息编辑框")->text(), QStringLiteral("进群|福利"));
    auto* chooser = Find<QTableView>(*editor, "超级列表框")->model();
    ASSERT_EQ(chooser->rowCount(), 2);
    EXPECT_EQ(chooser->data(chooser->index(1, 1)).toString(), QStringLiteral("老客户福利群"));
    EXPECT_EQ(chooser->data(chooser->index(1, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(chooser->data(chooser->index(0, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);

    Click(*editor, "确定按钮");
    EXPECT_EQ(dialogs.messages, QStringList({kDone}));
    EXPECT_EQ(store.Flows().value(), std::vector<FlowRecord>({invitation}));

    Click(*editor, "反选按钮");
    Click(*editor, "确定按钮");
    EXPECT_EQ(dialogs.messages.last(), QStringLiteral("请至少选择一个群"));
    Settle();
    EXPECT_EQ(window->findChild<FlowEditor*>(), editor) << "the editor stays open";
    EXPECT_EQ(store.Flows().value(), std::vector<FlowRecord>({invitation}));
    EXPECT_EQ(model.flows.At(0)->groups, std::vector<std::string>({"老客户福利群"}));
}

// Before the group list is there (not logged in yet), the group is said, not lost.
TEST_F(ListEditsWindowTest, AGroupTheListLacksIsSaidAndKept) {
    model.groups.Clear();
    const FlowRecord invitation{"消息类型", "进群", "拉他进群", "老客户福利群"};
    Start({invitation});
    FlowEditor* editor = OpenFlowEditor(0);
    ASSERT_NE(editor, nullptr);
    auto* missing = Find<QLabel>(*editor, "缺少的群标签");
    EXPECT_FALSE(missing->isHidden());
    EXPECT_EQ(missing->text(), QStringLiteral("不在群列表中：老客户福利群（保存时保留）"));
    Click(*editor, "确定按钮");
    EXPECT_EQ(dialogs.messages, QStringList({kDone}));
    EXPECT_EQ(store.Flows().value(), std::vector<FlowRecord>({invitation}));
}

// "确定添加" on an empty or blank content, a missing file or a file that is no picture is
// refused with its reason and adds nothing; a picture is added as one.
TEST_F(ListEditsWindowTest, ContentsThatCouldSendNothingAreRefused) {
    Start({});
    const auto notAPicture = temp.Path() / "说明.txt";
    const auto picture = temp.Path() / "新品.png";
    std::ofstream(notAPicture) << "not a picture";
    std::ofstream(picture, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const std::string missing = (temp.Path() / "没有.png").string();

    Click(*window, "b_添加发送内容");
    auto* editor = window->findChild<ContentEditor*>();
    ASSERT_NE(editor, nullptr);
    auto* text = Find<QPlainTextEdit>(*editor, "编辑框1");
    const std::pair<std::string, const char*> refused[] = {
        {"", "发送的内容不能为空"},
        {"   ", "发送的内容不能为空"},
        {"\u3000\u3000", "发送的内容不能为空"},
        {"[图片]" + missing, "图片文件不存在或无法读取"},
        {"[图片]" + notAPicture.string(), "文件不是图片（支持 JPG、PNG、GIF、BMP）"},
    };
    for (const auto& [typed, reason] : refused) {
        SCOPED_TRACE(typed);
        dialogs.messages.clear();
        text->setPlainText(QString::fromStdString(typed));
        Click(*editor, "按钮1");
        EXPECT_EQ(dialogs.messages, QStringList({QString::fromUtf8(reason)}));
    }
    EXPECT_EQ(model.groupContents.Count(), 0u);
    EXPECT_TRUE(store.Contents(domain::BroadcastList::Group).value().empty());

    dialogs.messages.clear();
    dialogs.chosenFile = QString::fromStdString(picture.string());
    Click(*editor, "按钮3");
    Click(*editor, "按钮1");
    EXPECT_EQ(dialogs.messages, QStringList({QStringLiteral("添加成功！")}));
    EXPECT_EQ(model.groupContents.At(0), domain::Content::Picture(picture.string()));
    window->FlushPending();
    auto* shown = View("b_群发超级列表框")->model();
    ASSERT_EQ(shown->rowCount(), 1);
    EXPECT_EQ(shown->data(shown->index(0, 1)).toString().toStdString(),
              "[图片]" + picture.string());
    EXPECT_EQ(View("c_群发超级列表框")->model()->rowCount(), 0);
}

// An empty keyword is refused unless "任何消息" is chosen; the catch-all then stays last: a
// flow added later goes before it, and it cannot be moved or turned up ahead of another.
TEST_F(ListEditsWindowTest, AnEmptyKeywordIsRefusedUnlessTheCatchAllIsChosenAndStaysLast) {
    Start({{"消息类型", "价格", "发送消息", "十元"}});
    FlowEditor* editor = OpenFlowEditor(-1);
    ASSERT_NE(editor, nullptr);
    Click(*editor, "第一步_消息操作按钮");
    Click(*editor, "第二步_发消息按钮");
    Find<QPlainTextEdit>(*editor, "消息回复编辑框")->setPlainText(QStringLiteral("稍后回复您"));
    for (const char* keyword : {"", "  ", "a||b"}) {
        Find<QLineEdit>(*editor, "关键字消息编辑框")->setText(QString::fromUtf8(keyword));
        Click(*editor, "确定按钮1");
    }
    const QString emptyKeyword =
        QStringLiteral("关键词不能为空（要回复任何消息，请选择“任何消息”）");
    EXPECT_EQ(dialogs.messages, QStringList({emptyKeyword, emptyKeyword, emptyKeyword}));
    EXPECT_EQ(model.flows.Count(), 1u);

    Find<QCheckBox>(*editor, "任何消息选择框")->setChecked(true);
    Click(*editor, "确定按钮1");
    EXPECT_EQ(dialogs.messages.last(), kDone);
    editor->reject();
    Settle();
    EXPECT_EQ(ShownKeywords(), (std::vector<std::string>{"价格", "任何消息"}));
    EXPECT_EQ(StoredKeywords(), (std::vector<std::string>{"价格", ""}));

    editor = OpenFlowEditor(-1);
    Click(*editor, "第一步_消息操作按钮");
    Find<QLineEdit>(*editor, "关键字消息编辑框")->setText(QStringLiteral("包邮"));
    Click(*editor, "第二步_发消息按钮");
    Find<QPlainTextEdit>(*editor, "消息回复编辑框")->setPlainText(QStringLiteral("全国包邮"));
    Click(*editor, "确定按钮1");
    editor->reject();
    Settle();
    EXPECT_EQ(ShownKeywords(), (std::vector<std::string>{"价格", "包邮", "任何消息"}));

    const QString notLast =
        QStringLiteral("“任何消息”的流程只能放在最后，否则它后面的流程永远不会回复");
    dialogs.messages.clear();
    SelectFlow(2);
    Click(*window, "a_上移按钮");
    SelectFlow(1);
    Click(*window, "a_下移按钮");
    EXPECT_EQ(dialogs.messages, QStringList({notLast, notLast}));
    // Turning the first flow into a second catch-all is refused too.
    editor = OpenFlowEditor(0);
    Find<QCheckBox>(*editor, "任何消息选择框")->setChecked(true);
    Click(*editor, "确定按钮1");
    EXPECT_EQ(dialogs.messages.size(), 3);
    EXPECT_NE(dialogs.messages.last(), kDone);
    editor->reject();
    Settle();
    EXPECT_EQ(ShownKeywords(), (std::vector<std::string>{"价格", "包邮", "任何消息"}));
    EXPECT_EQ(StoredKeywords(), (std::vector<std::string>{"价格", "包邮", ""}));
}

// 上移 and 下移 change the order the flows are tried in, in the list, the model and the store,
// and the moved flow stays selected; at either end nothing happens.
TEST_F(ListEditsWindowTest, FlowsAreReorderedAndStaySelected) {
    Start({{"消息类型", "a", "发送消息", "1"},
           {"消息类型", "b", "发送消息", "2"},
           {"消息类型", "c", "发送消息", "3"}});
    SelectFlow(0);
    Click(*window, "a_上移按钮");
    Click(*window, "a_下移按钮");
    Click(*window, "a_下移按钮");
    EXPECT_EQ(ShownKeywords(), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(StoredKeywords(), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(model.flows.Tried()->front().keywords, std::vector<std::string>{"b"});
    Click(*window, "a_下移按钮");
    auto* selection = View("a_流程超级列表框")->selectionModel();
    ASSERT_EQ(selection->selectedRows().size(), 1);
    EXPECT_EQ(selection->selectedRows().first().row(), 2);
    Click(*window, "a_上移按钮");
    EXPECT_EQ(ShownKeywords(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(selection->selectedRows().first().row(), 1);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    // With nothing selected, nothing moves.
    SelectFlow(-1);
    Click(*window, "a_上移按钮");
    EXPECT_EQ(StoredKeywords(), (std::vector<std::string>{"b", "a", "c"}));
}

}  // namespace
}  // namespace wxp::gui
