#include "gui/flow_editor.h"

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

#include "domain/contacts.h"
#include "gui/dialogs.h"
#include "gui/main_window_layout.h"
#include "gui/marketing_actions.h"
#include "marketing/marketing_store.h"
#include "marketing/picture_content.h"
#include "views/table_model.h"

namespace wxp::gui {

namespace {

using marketing::kFlowActionInvite;
using marketing::kFlowActionSend;
using marketing::kFlowKindMessage;
using marketing::kFlowKindRedPacket;
using marketing::kFlowRedPacketContent;

template <class W>
W* Named(W* widget, const char* name, int x, int y, int w, int h) {
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption, int x, int y, int w,
                    int h) {
    return Named(new QPushButton(QString::fromUtf8(caption), parent), name, x, y, w, h);
}

QLabel* Note(QWidget* parent, const char* name, const char* text, int x, int y, int w, int h) {
    auto* label = Named(new QLabel(QString::fromUtf8(text), parent), name, x, y, w, h);
    label->setWordWrap(true);
    return label;
}

}  // namespace

FlowEditor::FlowEditor(const views::TableModel& flowList, const domain::ContactList& groups,
                       MarketingActions& store, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), flowList_(flowList), groups_(groups), store_(store), dialogs_(dialogs) {
    setObjectName(QStringLiteral("FlowEditor"));
    setWindowTitle(QStringLiteral("添加/修改营销流程"));
    setFixedSize(520, 450);

    // Step 1 across the top.
    redPacketButton_ = Button(this, "第一步_红包操作按钮", "收到红包后操作", 10, 10, 245, 36);
    messageButton_ = Button(this, "第一步_消息操作按钮", "收到消息后操作", 265, 10, 245, 36);

    // Step 2: the keyword group, or in its place the arrow, then the two action buttons.
    keywordGroup_ = Named(new QGroupBox(this), "第二步_消息分组框", 10, 52, 500, 86);
    Note(keywordGroup_, "消息标签2", "请输入收到信息的关键字：", 10, 14, 150, 24);
    keywordBox_ = Named(new QLineEdit(keywordGroup_), "关键字消息编辑框", 160, 14, 330, 24);
    Note(keywordGroup_, "消息标签3",
         "说明：图片请用“[图片]”代替，多个关键字请用“|”隔开，如果留空的表示收到每条信息都进行回复",
         10, 42, 480, 38);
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

    inviteGroup_ = Named(new QGroupBox(QStringLiteral("我的群聊"), this), "第三步_进群分组框", 10,
                         182, 500, 258);
    chooser_ = Named(new QTableView(inviteGroup_), "超级列表框", 10, 20, 480, 150);
    ConfigureReportList(chooser_);
    chooserModel_ = new QStandardItemModel(0, 3, chooser_);
    chooserModel_->setHorizontalHeaderLabels(
        {QStringLiteral("序号"), QStringLiteral("群名称"), QStringLiteral("username")});
    chooser_->setModel(chooserModel_);
    chooser_->setColumnWidth(0, 50);
    chooser_->setColumnWidth(1, 300);
    chooser_->setColumnHidden(2, true);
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
    connect(picture, &QPushButton::clicked, this, &FlowEditor::ChoosePicture);
    connect(tickAll, &QPushButton::clicked, this, [this] { SetChooserTicks(true); });
    connect(untickAll, &QPushButton::clicked, this, [this] { SetChooserTicks(false); });
    connect(confirmReply, &QPushButton::clicked, this, &FlowEditor::Confirm);
    connect(confirmInvite, &QPushButton::clicked, this, &FlowEditor::Confirm);
    connect(closeReply, &QPushButton::clicked, this, &QDialog::reject);
    connect(closeInvite, &QPushButton::clicked, this, &QDialog::reject);
    // However the window goes, the lists show the store again (and lose the rows appended by
    // confirm, which only stand in until then).
    connect(this, &QDialog::finished, this, [this] { store_.ReloadLists(); });

    // At opening only step 1 is there.
    keywordGroup_->hide();
    nextLabel_->hide();
    inviteButton_->hide();
    replyButton_->hide();
    replyGroup_->hide();
    inviteGroup_->hide();

    modifyRow_ = flowList_.SelectedRow();
    if (modifyRow_) ReplaySelectedRow(*modifyRow_);
}

void FlowEditor::ReplaySelectedRow(std::size_t row) {
    const std::string kind = flowList_.Cell(row, marketing::FlowRecord::kKind);
    if (kind == kFlowKindRedPacket) {
        ChooseRedPacket();
    } else if (kind == kFlowKindMessage) {
        ChooseMessage();
        keywordBox_->setText(
            QString::fromStdString(flowList_.Cell(row, marketing::FlowRecord::kContent)));
    }
    const std::string action = flowList_.Cell(row, marketing::FlowRecord::kAction);
    if (action == kFlowActionSend) {
        ChooseReply();
        replyBox_->setPlainText(
            QString::fromStdString(flowList_.Cell(row, marketing::FlowRecord::kReply)));
    } else if (action == kFlowActionInvite) {
        // The groups of the earlier choice are not ticked again: the user chooses anew.
        ChooseInvite();
    }
}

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
    kind_ = kFlowKindRedPacket;
    content_ = kFlowRedPacketContent;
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
    kind_ = kFlowKindMessage;
    content_.clear();
}

void FlowEditor::ChooseReply() {
    replyButton_->setEnabled(false);
    inviteButton_->setEnabled(true);
    replyGroup_->show();
    inviteGroup_->hide();
    action_ = kFlowActionSend;
}

void FlowEditor::ChooseInvite() {
    inviteButton_->setEnabled(false);
    replyButton_->setEnabled(true);
    RefillChooser();
    inviteGroup_->show();
    replyGroup_->hide();
    action_ = kFlowActionInvite;
}

void FlowEditor::RefillChooser() {
    chooserModel_->removeRows(0, chooserModel_->rowCount());
    for (const domain::ContactEntry& group : groups_.Entries(0, groups_.Count())) {
        auto* number = new QStandardItem(QString::number(chooserModel_->rowCount() + 1));
        number->setCheckable(true);
        number->setCheckState(Qt::Unchecked);
        auto* name = new QStandardItem(QString::fromStdString(group.contact.name));
        auto* userName = new QStandardItem(QString::fromStdString(group.contact.userName));
        for (QStandardItem* item : {number, name, userName}) item->setEditable(false);
        chooserModel_->appendRow({number, name, userName});
    }
}

void FlowEditor::SetChooserTicks(bool ticked) {
    for (int row = 0; row < chooserModel_->rowCount(); ++row)
        chooserModel_->item(row, 0)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void FlowEditor::ChoosePicture() {
    const QString file = dialogs_.OpenFile(this, QString::fromUtf8(kPictureFileFilter));
    if (file.isEmpty()) return;
    replyBox_->setPlainText(
        QString::fromUtf8(marketing::kPictureMarker.data(), marketing::kPictureMarker.size()) +
        QDir::toNativeSeparators(file));
}

void FlowEditor::Confirm() {
    std::string reply = replyBox_->toPlainText().toStdString();
    if (content_ != kFlowRedPacketContent) content_ = keywordBox_->text().toStdString();
    std::string groupUserNames;
    if (action_ == kFlowActionInvite) {
        QStringList names;
        QStringList userNames;
        for (int row = 0; row < chooserModel_->rowCount(); ++row) {
            if (chooserModel_->item(row, 0)->checkState() != Qt::Checked) continue;
            names << chooserModel_->item(row, 1)->text();
            userNames << chooserModel_->item(row, 2)->text();
        }
        reply = names.join(QLatin1Char(',')).toStdString();
        groupUserNames = userNames.join(QLatin1Char(',')).toStdString();
    }

    // The store also shows the flow at the end of the flow list. When it refuses, its prompt
    // line says so and no success is claimed here.
    if (store_.SaveFlow(modifyRow_, {kind_, content_, action_, reply}, groupUserNames))
        dialogs_.Inform(this, QString::fromUtf8(kFlowSavedText));
}

}  // namespace wxp::gui
