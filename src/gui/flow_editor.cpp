/*
 * Builds the flow editor's widgets at fixed positions and walks the user through three steps. The
 * Choose slots show and hide each step's widgets and record the chosen trigger and action in
 * trigger_ and action_, which EditedFlow reads later. Opening an existing flow replays those
 * choices through ShowFlow and fills the boxes. The group chooser is rebuilt from the contact list
 * each time the invitation step is chosen, ticking the groups the opened flow names. Confirm
 * builds the flow from the widgets on top of the opened one, hands it to MarketingActions as an
 * add or a replace, and reports the outcome through Dialogs without closing the editor.
 */
#include "gui/flow_editor.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStringList>
#include <QTableView>
#include <algorithm>
#include <set>

#include "domain/contacts.h"
#include "gui/dialogs.h"
#include "gui/main_window_layout.h"
#include "gui/marketing_actions.h"
#include "marketing/marketing_store.h"
#include "marketing/picture_content.h"
#include "views/flow_text.h"
#include "views/refusal_text.h"

namespace wxp::gui {

namespace {

using domain::Flow;
using domain::FlowAction;
using domain::FlowTrigger;

// Said above the group list's buttons when an invitation names groups the list does not hold.
const char kMissingGroupsText[] = "不在群列表中：%1（保存时保留）";

// Returns the widget it was given with its own type, so a widget can be created, named, placed and
// assigned in one expression.
template <class W>
W* Named(W* widget, const char* name, int x, int y, int w, int h) {
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

// The caption and name are UTF-8 literals; the parent owns the button.
QPushButton* Button(QWidget* parent, const char* name, const char* caption, int x, int y, int w,
                    int h) {
    return Named(new QPushButton(QString::fromUtf8(caption), parent), name, x, y, w, h);
}

// A word-wrapped label owned by `parent`.
QLabel* Note(QWidget* parent, const char* name, const char* text, int x, int y, int w, int h) {
    auto* label = Named(new QLabel(QString::fromUtf8(text), parent), name, x, y, w, h);
    label->setWordWrap(true);
    return label;
}

}  // namespace

FlowEditor::FlowEditor(std::optional<FlowToEdit> edited, const domain::ContactList& groups,
                       MarketingActions& actions, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent),
      edited_(std::move(edited)),
      groups_(groups),
      actions_(actions),
      dialogs_(dialogs) {
    setObjectName(QStringLiteral("FlowEditor"));
    setWindowTitle(QStringLiteral("添加/修改营销流程"));
    // Every widget below is placed by absolute geometry, which holds only because the dialog
    // cannot be resized.
    setFixedSize(520, 450);

    // Step 1 across the top.
    redPacketButton_ = Button(this, "第一步_红包操作按钮", "收到红包后操作", 10, 10, 245, 36);
    messageButton_ = Button(this, "第一步_消息操作按钮", "收到消息后操作", 265, 10, 245, 36);

    // Step 2: the keyword group, or in its place the arrow, then the two action buttons.
    keywordGroup_ = Named(new QGroupBox(this), "第二步_消息分组框", 10, 52, 500, 86);
    Note(keywordGroup_, "消息标签2", "请输入收到信息的关键字：", 10, 14, 150, 24);
    keywordBox_ = Named(new QLineEdit(keywordGroup_), "关键字消息编辑框", 160, 14, 236, 24);
    catchAllBox_ = Named(
        new QCheckBox(QString::fromUtf8(views::kCatchAllText.data(), views::kCatchAllText.size()),
                      keywordGroup_),
        "任何消息选择框", 404, 14, 86, 24);
    catchAllBox_->setToolTip(QStringLiteral("回复收到的每条消息；它只能放在流程的最后"));
    Note(keywordGroup_, "消息标签3",
         "说明：图片请用“[图片]”代替，多个关键字请用“|”隔开；要回复收到的每条消息，请勾选"
         "“任何消息”",
         10, 42, 480, 38);
    // Occupies exactly the keyword group's rectangle; ChooseRedPacket and ChooseMessage show one
    // of the two and hide the other.
    nextLabel_ = Named(new QLabel(QStringLiteral("↓↓↓下一步↓↓↓"), this), "第二步_下一步标签", 10,
                       52, 500, 86);
    nextLabel_->setAlignment(Qt::AlignCenter);
    inviteButton_ = Button(this, "第二步_进群按钮", "拉他进群", 10, 144, 245, 32);
    replyButton_ = Button(this, "第二步_发消息按钮", "给他发送信息", 265, 144, 245, 32);

    // Step 3: the reply group and the group chooser share the lower part.
    replyGroup_ = Named(new QGroupBox(QStringLiteral("请输入回复信息"), this), "第三步_回复分组框",
                        10, 182, 500, 258);
    replyBox_ = Named(new QPlainTextEdit(replyGroup_), "消息回复编辑框", 10, 20, 480, 150);
    auto* confirmReply = Button(replyGroup_, "确定按钮1", "确定", 10, 178, 150, 32);
    auto* picture = Button(replyGroup_, "图片按钮", "图片文件", 175, 178, 150, 32);
    auto* closeReply = Button(replyGroup_, "关闭按钮1", "关闭", 340, 178, 150, 32);
    Note(replyGroup_, "消息标签4", "注意：如果是发送图片的话，请不要再输入其他文字信息", 10, 216,
         480, 34);

    // Shares the reply group's rectangle; ChooseReply and ChooseInvite switch between them.
    inviteGroup_ = Named(new QGroupBox(QStringLiteral("我的群聊"), this), "第三步_进群分组框", 10,
                         182, 500, 258);
    chooser_ = Named(new QTableView(inviteGroup_), "超级列表框", 10, 20, 480, 128);
    ConfigureReportList(chooser_);
    // Column 0 carries the tick box, column 1 the name that ChosenGroups reads back, column 2 the
    // hidden userName; the chooser view owns the model.
    chooserModel_ = new QStandardItemModel(0, 3, chooser_);
    chooserModel_->setHorizontalHeaderLabels(
        {QStringLiteral("序号"), QStringLiteral("群名称"), QStringLiteral("username")});
    chooser_->setModel(chooserModel_);
    chooser_->setColumnWidth(0, 50);
    chooser_->setColumnWidth(1, 300);
    chooser_->setColumnHidden(2, true);
    // Plain text so that group names show exactly as written; it does not wrap, and the tooltip
    // holds the full text.
    missingGroups_ = Note(inviteGroup_, "缺少的群标签", "", 10, 150, 480, 24);
    missingGroups_->setWordWrap(false);
    missingGroups_->setTextFormat(Qt::PlainText);
    auto* tickAll = Button(inviteGroup_, "全选按钮", "全选", 10, 178, 90, 32);
    auto* untickAll = Button(inviteGroup_, "反选按钮", "反选", 105, 178, 90, 32);
    auto* confirmInvite = Button(inviteGroup_, "确定按钮", "确定", 200, 178, 140, 32);
    auto* closeInvite = Button(inviteGroup_, "关闭按钮", "关闭", 350, 178, 140, 32);
    Note(inviteGroup_, "消息标签5",
         "请选择要拉他进的群，然后点击“确定”，如果您没有扫码登录就不会显示", 10, 216, 480, 34);

    connect(redPacketButton_, &QPushButton::clicked, this, &FlowEditor::ChooseRedPacket);
    connect(messageButton_, &QPushButton::clicked, this, &FlowEditor::ChooseMessage);
    connect(replyButton_, &QPushButton::clicked, this, &FlowEditor::ChooseReply);
    connect(inviteButton_, &QPushButton::clicked, this, &FlowEditor::ChooseInvite);
    // Ticking disables the keyword box but keeps its text; EditedFlow ignores that text while the
    // box is ticked.
    connect(catchAllBox_, &QCheckBox::toggled, keywordBox_, &QWidget::setDisabled);
    connect(picture, &QPushButton::clicked, this, &FlowEditor::ChoosePicture);
    connect(tickAll, &QPushButton::clicked, this, [this] { SetChooserTicks(true); });
    connect(untickAll, &QPushButton::clicked, this, [this] { SetChooserTicks(false); });
    // Both confirm buttons share Confirm, which tells reply from invitation by action_.
    connect(confirmReply, &QPushButton::clicked, this, &FlowEditor::Confirm);
    connect(confirmInvite, &QPushButton::clicked, this, &FlowEditor::Confirm);
    // Closing rejects the dialog without handing anything over.
    connect(closeReply, &QPushButton::clicked, this, &QDialog::reject);
    connect(closeInvite, &QPushButton::clicked, this, &QDialog::reject);

    // At opening only step 1 is there.
    keywordGroup_->hide();
    nextLabel_->hide();
    inviteButton_->hide();
    replyButton_->hide();
    replyGroup_->hide();
    inviteGroup_->hide();

    // A flow of a kind this version does not know shows nothing to change: what is confirmed
    // replaces it.
    if (edited_ && !edited_->flow.unknown) ShowFlow(edited_->flow);
}

// Replays the user's clicks. The trigger comes first because ChooseRedPacket and ChooseMessage
// reset action_ to None and hide step 3; the action is then chosen on top of it.
void FlowEditor::ShowFlow(const Flow& flow) {
    if (flow.trigger == FlowTrigger::RedPacket) {
        ChooseRedPacket();
    } else {
        ChooseMessage();
        // Checked after the toggled connection exists, so an opened catch-all flow also disables
        // the keyword box.
        catchAllBox_->setChecked(flow.catchAll);
        keywordBox_->setText(QString::fromStdString(views::KeywordsText(flow)));
    }
    switch (flow.action) {
        case FlowAction::SendText:
            ChooseReply();
            replyBox_->setPlainText(QString::fromStdString(flow.replyText));
            break;
        case FlowAction::SendPicture:
            ChooseReply();
            // The picture path goes into the reply box in the same form ChoosePicture writes,
            // since the box is the only place it is held until confirm.
            replyBox_->setPlainText(QString::fromStdString(views::PictureText(flow.picturePath)));
            break;
        case FlowAction::Invite:
            ChooseInvite();
            break;
    }
}

// Switching the trigger drops any chosen action and hides step 3, so an action must be picked
// again; a red packet has no keyword input, and the arrow stands in its place.
void FlowEditor::ChooseRedPacket() {
    redPacketButton_->setEnabled(false);
    messageButton_->setEnabled(true);
    inviteButton_->setEnabled(true);
    replyButton_->setEnabled(true);
    inviteButton_->show();
    replyButton_->show();
    nextLabel_->show();
    keywordGroup_->hide();
    replyGroup_->hide();
    inviteGroup_->hide();
    trigger_ = FlowTrigger::RedPacket;
    action_ = Action::None;
}

void FlowEditor::ChooseMessage() {
    messageButton_->setEnabled(false);
    redPacketButton_->setEnabled(true);
    inviteButton_->setEnabled(true);
    replyButton_->setEnabled(true);
    inviteButton_->show();
    replyButton_->show();
    keywordGroup_->show();
    nextLabel_->hide();
    replyGroup_->hide();
    inviteGroup_->hide();
    trigger_ = FlowTrigger::Message;
    action_ = Action::None;
}

// The trigger is left alone. The reply box is only hidden, not cleared, so its text survives
// switching to the invitation and back.
void FlowEditor::ChooseReply() {
    replyButton_->setEnabled(false);
    inviteButton_->setEnabled(true);
    replyGroup_->show();
    inviteGroup_->hide();
    action_ = Action::Reply;
}

// The chooser is rebuilt on every choice, so its ticks return to those of the flow as opened.
void FlowEditor::ChooseInvite() {
    inviteButton_->setEnabled(false);
    replyButton_->setEnabled(true);
    RefillChooser();
    inviteGroup_->show();
    replyGroup_->hide();
    action_ = Action::Invite;
}

const std::vector<std::string>& FlowEditor::OpenedGroups() const {
    // A static empty vector, so the returned reference stays valid for callers.
    static const std::vector<std::string> none;
    if (!edited_ || edited_->flow.unknown || edited_->flow.action != FlowAction::Invite)
        return none;
    return edited_->flow.groups;
}

// Groups are matched by name, not userName. Example: opened groups {A, B} and a list of A and C
// give A ticked, C unticked, and the label naming B. Rows are numbered from 1 by the row count
// before each append.
void FlowEditor::RefillChooser() {
    const std::vector<std::string>& opened = OpenedGroups();
    const std::set<std::string> ticked(opened.begin(), opened.end());
    std::set<std::string> listed;
    chooserModel_->removeRows(0, chooserModel_->rowCount());
    for (const domain::ContactEntry& group : groups_.Entries(0, groups_.Count())) {
        listed.insert(group.contact.name);
        auto* number = new QStandardItem(QString::number(chooserModel_->rowCount() + 1));
        number->setCheckable(true);
        number->setCheckState(ticked.contains(group.contact.name) ? Qt::Checked : Qt::Unchecked);
        auto* name = new QStandardItem(QString::fromStdString(group.contact.name));
        auto* userName = new QStandardItem(QString::fromStdString(group.contact.userName));
        // Only the tick state may change; the texts are fixed.
        for (QStandardItem* item : {number, name, userName}) item->setEditable(false);
        chooserModel_->appendRow({number, name, userName});
    }
    QStringList missing;
    for (const std::string& name : opened)
        if (!listed.contains(name)) missing << QString::fromStdString(name);
    missingGroups_->setText(
        missing.isEmpty()
            ? QString()
            : QString::fromUtf8(kMissingGroupsText).arg(missing.join(QStringLiteral("、"))));
    missingGroups_->setToolTip(missingGroups_->text());
    missingGroups_->setVisible(!missing.isEmpty());
}

// Sets every row's tick to the same state; the second button passes false, which clears every
// tick.
void FlowEditor::SetChooserTicks(bool ticked) {
    for (int row = 0; row < chooserModel_->rowCount(); ++row)
        chooserModel_->item(row, 0)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

// Example: opened {B, A, X}, list rows A, B, C with A and C ticked. B is listed but unticked and
// is dropped, A is kept, X is not listed and is kept; then the ticked pass skips A as a duplicate
// and adds C, giving {A, X, C}.
std::vector<std::string> FlowEditor::ChosenGroups() const {
    std::set<std::string> listed;
    std::vector<std::string> ticked;
    for (int row = 0; row < chooserModel_->rowCount(); ++row) {
        const std::string name = chooserModel_->item(row, 1)->text().toStdString();
        listed.insert(name);
        if (chooserModel_->item(row, 0)->checkState() == Qt::Checked) ticked.push_back(name);
    }
    const auto isTicked = [&](const std::string& name) {
        return std::find(ticked.begin(), ticked.end(), name) != ticked.end();
    };
    std::vector<std::string> chosen;
    const auto add = [&](const std::string& name) {
        if (std::find(chosen.begin(), chosen.end(), name) == chosen.end()) chosen.push_back(name);
    };
    for (const std::string& name : OpenedGroups())
        if (!listed.contains(name) || isTicked(name)) add(name);
    for (const std::string& name : ticked) add(name);
    return chosen;
}

void FlowEditor::ChoosePicture() {
    // A cancelled dialog returns empty and leaves the reply box untouched; otherwise the picture
    // replaces whatever was typed, with the path in the platform's separators.
    const QString file = dialogs_.OpenFile(this, QString::fromUtf8(kPictureFileFilter));
    if (file.isEmpty()) return;
    replyBox_->setPlainText(
        QString::fromStdString(views::PictureText(QDir::toNativeSeparators(file).toStdString())));
}

Flow FlowEditor::EditedFlow() const {
    // What the editor does not show (a list of one keyword or group) stays as it was.
    const bool known = edited_ && !edited_->flow.unknown;
    // A flow of unknown kind starts from a default Flow, so nothing of it survives into the
    // replacement.
    Flow flow = known ? edited_->flow : Flow{};
    const bool wasRedPacket = known && flow.trigger == FlowTrigger::RedPacket;
    const bool wasInvite = known && flow.action == FlowAction::Invite;

    flow.trigger = trigger_;
    if (trigger_ == FlowTrigger::RedPacket) {
        // A red packet's keyword is what the packet's message says.
        if (!wasRedPacket) {
            flow.catchAll = false;
            flow.keywords = {std::string(marketing::kFlowRedPacketContent)};
            flow.keywordList = false;
        }
    } else {
        flow.catchAll = catchAllBox_->isChecked();
        // Catch-all clears the keywords; otherwise they are parsed from the box's text.
        if (flow.catchAll) {
            flow.keywords.clear();
            flow.keywordList = false;
        } else {
            views::SetKeywordsFromText(flow, keywordBox_->text().toStdString());
        }
    }

    // Both reply fields are cleared so only the one of the chosen action is filled below.
    flow.replyText.clear();
    flow.picturePath.clear();
    // Any action other than Invite, None included, takes the reply box's text below.
    if (action_ == Action::Invite) {
        flow.action = FlowAction::Invite;
        flow.groups = ChosenGroups();
        // A list stays a list: an invitation opened as a list of one group remains one, and more
        // than one group always makes it a list.
        flow.groupList = flow.groups.size() > 1 || (wasInvite && flow.groupList);
        return flow;
    }
    flow.groups.clear();
    flow.groupList = false;
    const std::string reply = replyBox_->toPlainText().toStdString();
    if (marketing::IsPictureContent(reply)) {
        flow.action = FlowAction::SendPicture;
        flow.picturePath = marketing::PicturePath(reply);
    } else {
        flow.action = FlowAction::SendText;
        flow.replyText = reply;
    }
    return flow;
}

void FlowEditor::Confirm() {
    Flow flow = EditedFlow();
    const EditResult result =
        edited_ ? actions_.ReplaceFlow(edited_->index, flow) : actions_.AddFlow(flow);
    if (result.refusal != domain::Refusal::None) {
        const std::string_view why = views::RefusalText(result.refusal);
        dialogs_.Inform(this, QString::fromUtf8(why.data(), static_cast<qsizetype>(why.size())));
        return;
    }
    // When the store refuses, a notice says so and no success is claimed here.
    if (result.storeFailed) return;
    // The opened copy becomes what was saved, so a later confirm builds on it and OpenedGroups
    // names the saved groups.
    if (edited_) edited_->flow = std::move(flow);
    dialogs_.Inform(this, QString::fromUtf8(kFlowSavedText));
}

}  // namespace wxp::gui
