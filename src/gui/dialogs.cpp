#include "gui/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace wxp::gui {

bool QtDialogs::Confirm(QWidget* parent, const QString& text) {
    const QString caption = parent ? parent->window()->windowTitle() : QString();
    return QMessageBox::question(parent, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Cancel) == QMessageBox::Ok;
}

void QtDialogs::Inform(QWidget* parent, const QString& text) {
    const QString caption = parent ? parent->window()->windowTitle() : QString();
    QMessageBox::information(parent, caption, text, QMessageBox::Ok);
}

// Qt's own dialog, not the desktop's: it speaks the language of Qt's loaded translations, as the
// rest of the window does, whatever desktop the program runs on.
QString QtDialogs::OpenFile(QWidget* parent, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, QString(), QString(), ToQtFileFilter(filter),
                                        nullptr, QFileDialog::DontUseNativeDialog);
}

QString QtDialogs::SaveFile(QWidget* parent, const QString& filter, const QString& suffix) {
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(ToQtFileFilter(filter));
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QString ToQtFileFilter(const QString& filter) {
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
