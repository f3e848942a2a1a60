#include "gui/content_editor.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "gui/dialogs.h"
#include "gui/marketing_actions.h"
#include "marketing/marketing_lists.h"
#include "marketing/picture_content.h"

namespace wxp::gui {

ContentEditor::ContentEditor(marketing::ContentTable table, MarketingActions& store,
                             Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), table_(table), store_(store), dialogs_(dialogs) {
    setObjectName(QStringLiteral("ContentEditor"));
    setWindowTitle(QStringLiteral("添加群发内容"));
    setFixedSize(420, 250);

    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("编辑框1"));
    text_->setGeometry(10, 10, 400, 150);

    auto* add = new QPushButton(QStringLiteral("确定添加"), this);
    add->setObjectName(QStringLiteral("按钮1"));
    add->setGeometry(10, 170, 130, 32);
    auto* picture = new QPushButton(QStringLiteral("图片文件"), this);
    picture->setObjectName(QStringLiteral("按钮3"));
    picture->setGeometry(145, 170, 130, 32);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("按钮2"));
    close->setGeometry(280, 170, 130, 32);

    auto* note =
        new QLabel(QStringLiteral("注意：如果是发送图片的话，请不要再输入其他文字信息"), this);
    note->setObjectName(QStringLiteral("标签1"));
    note->setGeometry(10, 212, 400, 28);
    note->setWordWrap(true);

    connect(add, &QPushButton::clicked, this, &ContentEditor::AddContent);
    connect(picture, &QPushButton::clicked, this, &ContentEditor::ChoosePicture);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // However the window goes (button, Escape, the title bar), the lists show the store again.
    connect(this, &QDialog::finished, this, [this] { store_.ReloadLists(); });
}

void ContentEditor::AddContent() {
    // When the store refuses, its prompt line says so and no success is claimed here.
    if (store_.AddContent(table_, text_->toPlainText().toStdString()))
        dialogs_.Inform(this, QString::fromUtf8(marketing::kContentAddedText));
}

void ContentEditor::ChoosePicture() {
    const QString file = dialogs_.OpenFile(this, QString::fromUtf8(kPictureFileFilter));
    if (file.isEmpty()) return;
    text_->setPlainText(
        QString::fromUtf8(marketing::kPictureMarker.data(), marketing::kPictureMarker.size()) +
        QDir::toNativeSeparators(file));
}

}  // namespace wxp::gui
