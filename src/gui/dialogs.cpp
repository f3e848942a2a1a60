/*
 * Builds the message boxes and file dialogs the window uses, and QtDialogs runs each one modally
 * and turns its outcome into a plain answer. Each builder returns a box it has only configured,
 * and the QtDialogs methods execute it. The close question tells its three buttons apart by object
 * name, and CloseChoiceOf reads that name back from the clicked button. File dialogs are Qt's own,
 * not the desktop's, with a proxy model that rewrites the size, kind and date columns and the
 * headers. Filters arrive as '|'-separated label and pattern pairs and are turned into Qt's filter
 * syntax.
 */
#include "gui/dialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include "views/status_text.h"

namespace wxp::gui {

namespace {

// The program's name: a main window whose title says what runs keeps it apart.
QString CaptionOf(QWidget* parent) {
    // Without a parent the caption stays empty.
    if (parent == nullptr) return {};
    // The window's kAppTitleProperty wins over its title, because the title may also name what is
    // running.
    const QVariant name = parent->window()->property(kAppTitleProperty);
    return name.isValid() ? name.toString() : parent->window()->windowTitle();
}

QString FromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// "1,548 字节", "12.3 KB": Qt's own columns would say "bytes" in the system locale's words.
QString SizeText(qint64 bytes) {
    // A default QLocale groups digits the way the default locale does.
    const QLocale locale;
    if (bytes < 1024) return QStringLiteral("%1 字节").arg(locale.toString(bytes));
    const char* units[] = {"KB", "MB", "GB", "TB"};
    // Example: 1548 bytes gives 1548 / 1024 ≈ 1.51, shown as "1.5 KB"; exactly 1024 gives "1.0
    // KB".
    double size = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    // The unit + 1 bound stops at TB, so a huge size grows in TB instead of running past the
    // array; 5,000,000 bytes gives 4882.8 KB, then 4.77, shown as "4.8 MB".
    while (size >= 1024.0 && unit + 1 < std::size(units)) {
        size /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(locale.toString(size, 'f', 1), QLatin1String(units[unit]));
}

// The file dialog's list with its size, kind and date in the window's language and a date
// that reads the same everywhere, whatever the system locale says.
class FileListInChinese final : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        // The name column and every non-display role pass through unchanged, so icons, sorting
        // data and file names stay Qt's.
        if (role != Qt::DisplayRole || index.column() == 0)
            return QIdentityProxyModel::data(index, role);
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        // Over any source other than a QFileSystemModel there is no file info to read, so the
        // source's text is kept.
        if (files == nullptr) return QIdentityProxyModel::data(index, role);
        const QFileInfo info = files->fileInfo(mapToSource(index));
        switch (index.column()) {
            case 1:
                // Folders show no size.
                return info.isDir() ? QString() : SizeText(info.size());
            case 2:
                if (info.isDir()) return QStringLiteral("文件夹");
                if (info.suffix().isEmpty()) return QStringLiteral("文件");
                // The kind comes from the upper-cased suffix: "report.csv" shows "CSV 文件".
                return QStringLiteral("%1 文件").arg(info.suffix().toUpper());
            case 3:
                return info.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
            default:
                return QIdentityProxyModel::data(index, role);
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const char* const kTitles[] = {"名称", "大小", "类型", "修改日期"};
        // Only the four horizontal display titles are replaced; vertical headers and other
        // sections fall back to the source.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < static_cast<int>(std::size(kTitles)))
            return QString::fromUtf8(kTitles[section]);
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, const QString& filter) {
    auto dialog = std::make_unique<QFileDialog>(parent);
    // Qt's own dialog, not the desktop's: it speaks the language of Qt's loaded translations, as
    // the rest of the window does, whatever desktop the program runs on.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setNameFilter(ToQtFileFilter(filter));
    // The proxy is parented to the dialog, so it is freed together with it.
    dialog->setProxyModel(new FileListInChinese(dialog.get()));
    return dialog;
}

}  // namespace

std::unique_ptr<QMessageBox> MakeQuestionBox(QWidget* parent, const QString& text) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, CaptionOf(parent), text,
                                             QMessageBox::Ok | QMessageBox::Cancel, parent);
    // The questions ask before something is deleted: Enter alone keeps it.
    box->setDefaultButton(QMessageBox::Cancel);
    // Escape also cancels, so no key alone confirms.
    box->setEscapeButton(QMessageBox::Cancel);
    return box;
}

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& text) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Information, CaptionOf(parent), text,
                                             QMessageBox::Ok, parent);
    box->setDefaultButton(QMessageBox::Ok);
    return box;
}

std::unique_ptr<QMessageBox> MakeCloseQuestionBox(QWidget* parent, const QString& text) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, CaptionOf(parent), text,
                                             QMessageBox::NoButton, parent);
    // The buttons' texts come from views, and each one also gets a fixed object name, which
    // CloseChoiceOf compares. Renaming either side breaks the mapping.
    QPushButton* close =
        box->addButton(FromView(views::kCloseButtonText), QMessageBox::DestructiveRole);
    close->setObjectName(QStringLiteral("关闭"));
    QPushButton* hide =
        box->addButton(FromView(views::kHideToTrayButtonText), QMessageBox::AcceptRole);
    hide->setObjectName(QStringLiteral("最小化到托盘"));
    QPushButton* cancel =
        box->addButton(FromView(views::kCancelCloseButtonText), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("取消"));
    // Enter hides to the tray and Escape cancels, so neither key alone ends the program.
    box->setDefaultButton(hide);
    box->setEscapeButton(cancel);
    return box;
}

CloseChoice CloseChoiceOf(const QMessageBox& box) {
    const QAbstractButton* clicked = box.clickedButton();
    // If no button was clicked, the answer counts as Cancel.
    if (clicked == nullptr) return CloseChoice::Cancel;
    if (clicked->objectName() == QStringLiteral("关闭")) return CloseChoice::Close;
    if (clicked->objectName() == QStringLiteral("最小化到托盘")) return CloseChoice::HideToTray;
    return CloseChoice::Cancel;
}

std::unique_ptr<QFileDialog> MakeOpenFileDialog(QWidget* parent, const QString& filter) {
    auto dialog = MakeFileDialog(parent, filter);
    dialog->setWindowTitle(QStringLiteral("打开"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Only one file that already exists can be chosen.
    dialog->setFileMode(QFileDialog::ExistingFile);
    return dialog;
}

std::unique_ptr<QFileDialog> MakeSaveFileDialog(QWidget* parent, const QString& filter,
                                                const QString& suffix,
                                                const QString& proposedName) {
    auto dialog = MakeFileDialog(parent, filter);
    dialog->setWindowTitle(QStringLiteral("另存为"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // The suffix is added when the typed name has none.
    dialog->setDefaultSuffix(suffix);
    dialog->setDirectory(QDir::home());
    // An empty proposal leaves the name field blank.
    if (!proposedName.isEmpty()) dialog->selectFile(proposedName);
    return dialog;
}

bool QtDialogs::Confirm(QWidget* parent, const QString& text) {
    // Cancel, or a box closed any other way, counts as no.
    return MakeQuestionBox(parent, text)->exec() == QMessageBox::Ok;
}

void QtDialogs::Inform(QWidget* parent, const QString& text) {
    MakeMessageBox(parent, text)->exec();
}

CloseChoice QtDialogs::AskClose(QWidget* parent, const QString& text) {
    // The box is kept past exec() so that its clicked button can still be read.
    const std::unique_ptr<QMessageBox> box = MakeCloseQuestionBox(parent, text);
    box->exec();
    return CloseChoiceOf(*box);
}

QString QtDialogs::OpenFile(QWidget* parent, const QString& filter) {
    const std::unique_ptr<QFileDialog> dialog = MakeOpenFileDialog(parent, filter);
    // An empty string means the dialog was cancelled or nothing was chosen.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
    return dialog->selectedFiles().constFirst();
}

QString QtDialogs::SaveFile(QWidget* parent, const QString& filter, const QString& suffix,
                            const QString& proposedName) {
    const std::unique_ptr<QFileDialog> dialog =
        MakeSaveFileDialog(parent, filter, suffix, proposedName);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
    return dialog->selectedFiles().constFirst();
}

QString ToQtFileFilter(const QString& filter) {
    // The input alternates label and pattern, with patterns inside one entry separated by ';'. For
    // example, "Text|*.txt;*.log|All|*" becomes "Text (*.txt *.log);;All (*)". A trailing label
    // with no pattern after it is dropped.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        entries << QStringLiteral("%1 (%2)").arg(parts[i], pattern);
    }
    return entries.join(QStringLiteral(";;"));
}

}  // namespace wxp::gui
