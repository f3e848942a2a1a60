#pragma once

#include <QString>
#include <memory>
#include <string_view>

class QFileDialog;
class QMessageBox;
class QWidget;

namespace wxp::gui {

// What the user chose when asked before closing while work runs.
enum class CloseChoice { Close, HideToTray, Cancel };

// The window's message boxes and file-open dialog, behind an interface so that tests answer
// them without a real modal wait.
class Dialogs {
  public:
    virtual ~Dialogs() = default;

    // A question with OK and Cancel; true for OK.
    virtual bool Confirm(QWidget* parent, const QString& text) = 0;
    // A message with OK only.
    virtual void Inform(QWidget* parent, const QString& text) = 0;
    // The question before closing while work runs: "关闭", "最小化到托盘" or "取消".
    virtual CloseChoice AskClose(QWidget* parent, const QString& text) = 0;
    // The full path of the chosen file, or empty when the user cancelled. `filter` is in the
    // window's own notation: "description|pattern|description|pattern...".
    virtual QString OpenFile(QWidget* parent, const QString& filter) = 0;
    // The full path to write to, or empty when the user cancelled; `proposedName` is the name
    // the dialog starts with, `suffix` is added to a name typed without one.
    virtual QString SaveFile(QWidget* parent, const QString& filter, const QString& suffix,
                             const QString& proposedName) = 0;
};

// Message boxes and file dialog of Qt.
class QtDialogs final : public Dialogs {
  public:
    bool Confirm(QWidget* parent, const QString& text) override;
    void Inform(QWidget* parent, const QString& text) override;
    CloseChoice AskClose(QWidget* parent, const QString& text) override;
    QString OpenFile(QWidget* parent, const QString& filter) override;
    QString SaveFile(QWidget* parent, const QString& filter, const QString& suffix,
                     const QString& proposedName) override;
};

// The dialogs QtDialogs runs, made but not yet shown (tests look at them without a modal wait).
// The question asks before a deletion: its default button (Enter) is Cancel.
std::unique_ptr<QMessageBox> MakeQuestionBox(QWidget* parent, const QString& text);
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& text);
// The question before closing: Enter keeps the work and hides the window, Escape cancels.
std::unique_ptr<QMessageBox> MakeCloseQuestionBox(QWidget* parent, const QString& text);
// Which of its buttons `box` was closed with.
CloseChoice CloseChoiceOf(const QMessageBox& box);
// Qt's own file dialog, not the desktop's, whose lists (size, kind, date) are written in the
// window's language rather than the system locale's.
std::unique_ptr<QFileDialog> MakeOpenFileDialog(QWidget* parent, const QString& filter);
std::unique_ptr<QFileDialog> MakeSaveFileDialog(QWidget* parent, const QString& filter,
                                                const QString& suffix, const QString& proposedName);

// "图片|*.jpg;*.png|…" → "图片 (*.jpg *.png);;…", the notation of QFileDialog.
QString ToQtFileFilter(const QString& filter);

// The property of a window that names the program when its title says more; the dialogs'
// captions take it.
inline constexpr char kAppTitleProperty[] = "appTitle";

// The filter of the history export.
inline const char kCsvFileFilter[] = "CSV 文件|*.csv";

// The filter of the picture buttons: every kind the service takes, in one filter, so that no
// picture is hidden until another filter is chosen.
inline const char kPictureFileFilter[] = "图片|*.jpg;*.jpeg;*.png;*.gif;*.bmp";

// Texts of the message boxes around store changes.
inline constexpr std::string_view kConfirmDeleteText = "确定要删除吗？";
inline constexpr std::string_view kConfirmDeleteAllText = "确定要全部删除吗？";
inline constexpr std::string_view kDeletedText = "删除成功";
inline constexpr std::string_view kFlowSavedText = "操作成功！";
inline constexpr std::string_view kContentAddedText = "添加成功！";

}  // namespace wxp::gui
