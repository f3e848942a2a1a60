/*
 * Builds the add-content dialog at a fixed size and wires its text box, its preview target box and
 * its three buttons. Each edit, and each change of target, renders the preview through the
 * template code, or shows the template's problem in its place. Adding turns the text into a
 * picture content when it has the picture form, checks a text for template problems, and hands the
 * content to MarketingActions. Dialogs then tells the user of a refusal or of success.
 */
#include "gui/content_editor.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "domain/contacts.h"
#include "gui/dialogs.h"
#include "gui/marketing_actions.h"
#include "marketing/content_template.h"
#include "marketing/picture_content.h"
#include "views/flow_text.h"
#include "views/refusal_text.h"

namespace wxp::gui {

ContentEditor::ContentEditor(domain::BroadcastList table, MarketingActions& actions,
                             Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), table_(table), actions_(actions), dialogs_(dialogs) {
    setObjectName(QStringLiteral("ContentEditor"));
    setWindowTitle(QStringLiteral("添加群发内容"));
    setFixedSize(420, 340);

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

    auto* previewTitle = new QLabel(QStringLiteral("预览："), this);
    previewTitle->setObjectName(QStringLiteral("预览标签"));
    previewTitle->setGeometry(10, 248, 50, 24);
    previewTarget_ = new QComboBox(this);
    previewTarget_->setObjectName(QStringLiteral("预览对象"));
    previewTarget_->setGeometry(60, 248, 350, 24);
    // A sample target gives the preview a name before SetPreviewTargets is called. Each item's
    // data is a list of the name and the remark name.
    previewTarget_->addItem(QStringLiteral("张三"), QStringList{QStringLiteral("张三"), QString()});
    preview_ = new QLabel(this);
    preview_->setObjectName(QStringLiteral("预览"));
    preview_->setGeometry(10, 278, 400, 54);
    preview_->setWordWrap(true);
    preview_->setTextFormat(Qt::PlainText);
    preview_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    connect(text_, &QPlainTextEdit::textChanged, this, &ContentEditor::UpdatePreview);
    connect(previewTarget_, &QComboBox::currentIndexChanged, this, &ContentEditor::UpdatePreview);
    connect(add, &QPushButton::clicked, this, &ContentEditor::AddContent);
    connect(picture, &QPushButton::clicked, this, &ContentEditor::ChoosePicture);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void ContentEditor::SetPreviewTargets(const domain::ContactList& targets) {
    previewTarget_->clear();
    // The first ticked contact comes first: the one most likely to receive the text.
    const std::vector<domain::ContactEntry> shown = targets.Entries(0, 200);
    // Ticked contacts come first, then the rest, each group in list order. The pointers point into
    // `shown`, which lives until the end of this method.
    std::vector<const domain::Contact*> order;
    for (const domain::ContactEntry& entry : shown)
        if (entry.ticked) order.push_back(&entry.contact);
    for (const domain::ContactEntry& entry : shown)
        if (!entry.ticked) order.push_back(&entry.contact);
    for (const domain::Contact* contact : order) {
        previewTarget_->addItem(QString::fromStdString(contact->name),
                                QStringList{QString::fromStdString(contact->name),
                                            QString::fromStdString(contact->remarkName)});
    }
    // An empty list falls back to the sample, so the box keeps at least one target.
    if (previewTarget_->count() == 0)
        previewTarget_->addItem(QStringLiteral("张三"),
                                QStringList{QStringLiteral("张三"), QString()});
    UpdatePreview();
}

void ContentEditor::UpdatePreview() {
    const std::string text = text_->toPlainText().toStdString();
    // A broken template is described in words instead of rendered.
    if (const auto problem = marketing::ContentTemplateProblem(text)) {
        preview_->setText(QString::fromStdString(views::TemplateProblemText(*problem)));
        return;
    }
    // QStringList::value gives an empty string for a missing entry, so an item without data
    // renders with empty names.
    const QStringList who = previewTarget_->currentData().toStringList();
    marketing::TemplateTarget target;
    target.name = who.value(0).toStdString();
    target.remarkName = who.value(1).toStdString();
    // In the group list, the target's name also fills the group-name field.
    if (table_ == domain::BroadcastList::Group) target.groupName = target.name;
    // The picker is created on the first call and shared by every editor's preview from then on.
    static const marketing::VariantPicker pick = marketing::RandomVariantPicker();
    preview_->setText(QString::fromStdString(
        marketing::RenderContent(text, target, std::chrono::system_clock::now(), pick)));
}

domain::Content ContentEditor::EditedContent() const {
    const std::string text = text_->toPlainText().toStdString();
    // A text in picture form becomes a picture content holding only its path. Anything else, blank
    // included, goes as text for the list to judge.
    if (marketing::IsPictureContent(text))
        return domain::Content::Picture(marketing::PicturePath(text));
    return domain::Content::Text(text);
}

void ContentEditor::AddContent() {
    domain::Content content = EditedContent();
    // A field the broadcast cannot fill would reach every receiver as typed.
    if (content.kind == domain::ContentKind::Text) {
        // Picture contents skip this check: their text is a path, not a template.
        if (const auto problem = marketing::ContentTemplateProblem(content.text)) {
            dialogs_.Inform(this, QString::fromStdString(views::TemplateProblemText(*problem)));
            return;
        }
    }
    const EditResult result = actions_.AddContent(table_, std::move(content));
    // A refusal is told in its own words, and the text stays in the box for another try.
    if (result.refusal != domain::Refusal::None) {
        const std::string_view why = views::RefusalText(result.refusal);
        dialogs_.Inform(this, QString::fromUtf8(why.data(), static_cast<qsizetype>(why.size())));
        return;
    }
    // When the store refuses, a notice says so and no success is claimed here.
    if (result.Done()) dialogs_.Inform(this, QString::fromUtf8(kContentAddedText));
}

void ContentEditor::ChoosePicture() {
    // An empty result means the user closed the file dialog without choosing.
    const QString file = dialogs_.OpenFile(this, QString::fromUtf8(kPictureFileFilter));
    if (file.isEmpty()) return;
    // The path, with native separators, is written in the picture form and replaces whatever was
    // typed. Nothing is added until "确定添加" is clicked.
    text_->setPlainText(
        QString::fromStdString(views::PictureText(QDir::toNativeSeparators(file).toStdString())));
}

}  // namespace wxp::gui
