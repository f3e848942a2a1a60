/*
 * Ties each control of WindowState to the one widget of the window carrying its name, shows the
 * control's value there, and writes the user's edits back. Change notices, which may come from
 * workers, are posted to the binder's thread and applied by looking the control up in widgets_.
 * That map is filled before the binder attaches and is only read afterwards. writing_ marks a
 * write made here, so its synchronous echo is dropped. Prompt text is gathered under a mutex and
 * drawn by one queued flush.
 */
#include "gui/control_binder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <stdexcept>
#include <utility>
#include <vector>

#include "views/window_state.h"

namespace wxp::gui {

namespace {

QString Qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The core keeps Windows line breaks (every prompt line ends with "\r\n"); Qt breaks at "\n".
QString PromptText(std::string_view text) {
    QString shown = Qs(text);
    // "\r\n" is replaced first, then any lone "\r". Doing "\r" first would turn "a\r\nb" into
    // "a\n\nb", with an empty line between.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

void ShowText(QWidget* widget, const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // Only a differing text is set, so the cursor of a box the user is typing in stays put
        // when the value did not change.
        if (edit->text() != text) edit->setText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        if (combo->currentText() != text) combo->setEditText(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
    }
}

void ShowBool(QWidget* widget, bool value) {
    if (auto* box = qobject_cast<QCheckBox*>(widget))
        box->setChecked(value);
    else
        widget->setEnabled(value);
}

// Whether `widget` is of a type that can show a control of `kind`; with the types it needs.
bool CanShow(views::Control::Kind kind, QWidget* widget, const char*& needed) {
    using Kind = views::Control::Kind;
    switch (kind) {
        case Kind::CheckBox:
            needed = "QCheckBox";
            return qobject_cast<QCheckBox*>(widget) != nullptr;
        case Kind::Flag:
            needed = "QPushButton";
            return qobject_cast<QPushButton*>(widget) != nullptr;
        case Kind::Text:
            needed = "QLineEdit, QComboBox or QLabel";
            return qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
                   qobject_cast<QLabel*>(widget);
        case Kind::Picture:
            needed = "QLabel";
            return qobject_cast<QLabel*>(widget) != nullptr;
        case Kind::List:
            needed = "QTableView";
            return qobject_cast<QTableView*>(widget) != nullptr;
        case Kind::Prompt:
            needed = "QPlainTextEdit";
            return qobject_cast<QPlainTextEdit*>(widget) != nullptr;
        case Kind::Counter:
            break;
    }
    // ControlBinder skips Counter controls before asking, so reaching here means no widget type
    // fits the kind.
    needed = "no widget";
    return false;
}

// The one widget of `window` that shows `control`. A missing or unfit widget is a fault of the
// program itself, found at the first start of any build; it stops the start rather than leave a
// setting that nobody sees and no click changes.
QWidget* RequireWidget(const QWidget& window, const views::Control& control) {
    const QString name = QString::fromStdString(control.Name());
    // findChildren searches the whole tree by object name, so a name reused deep inside the window
    // counts as a second claimant.
    const QList<QWidget*> found = window.findChildren<QWidget*>(name);
    const std::string where = "control \"" + control.Name() + "\" of window \"" +
                              window.objectName().toStdString() + "\"";
    if (found.isEmpty()) throw std::logic_error("no widget shows the " + where);
    // Duplicates are refused too, since which widget a value reached would otherwise depend on
    // child order.
    if (found.size() > 1)
        throw std::logic_error(std::to_string(found.size()) + " widgets claim the " + where);
    const char* needed = "";
    if (!CanShow(control.GetKind(), found.front(), needed))
        throw std::logic_error("the " + where + " is shown by a " +
                               found.front()->metaObject()->className() + ", not a " + needed);
    return found.front();
}

}  // namespace

void ShowPicture(QWidget* pictureBox, const std::string& bytes) {
    auto* label = qobject_cast<QLabel*>(pictureBox);
    if (!label) return;
    QPixmap picture;
    // Empty bytes, or data Qt cannot decode, clear the label instead of leaving an old picture on
    // show.
    if (bytes.empty() || !picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                                               static_cast<uint>(bytes.size()))) {
        label->clear();
        return;
    }
    const QSize room = label->contentsRect().size();
    // Only a picture larger than the label is shrunk, keeping its proportions. A smaller one is
    // shown at its own size and is not enlarged.
    if (picture.width() > room.width() || picture.height() > room.height())
        picture = picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    label->setPixmap(picture);
}

ControlBinder::ControlBinder(views::WindowState& state, QWidget* window)
    : QObject(window), state_(state) {
    // The map is complete before attaching: notices from workers read it without a lock.
    std::vector<std::pair<views::Control*, QWidget*>> bound;
    for (views::Control* control : state_.Controls()) {
        if (control->GetKind() == views::Control::Kind::Counter) continue;
        QWidget* widget = RequireWidget(*window, *control);
        // A list is still checked for its widget, but it gets no entry in widgets_, so notices for
        // it are dropped here.
        if (control->GetKind() == views::Control::Kind::List) continue;  // ListModel's
        widgets_[control] = widget;
        bound.emplace_back(control, widget);
    }
    state_.observers.Attach(*this);
    // Bind runs after Attach, so a change made between the map's filling and attaching is still
    // heard, and the first showing reads the current value.
    for (auto [control, widget] : bound) Bind(*control, widget);
}

ControlBinder::~ControlBinder() {
    state_.observers.Detach(*this);
}

void ControlBinder::Bind(views::Control& control, QWidget* widget) {
    ShowValue(control, widget);

    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        // This cast holds because CanShow matches a QCheckBox only to a CheckBox control.
        // Likewise, a QLineEdit or QComboBox is matched only to a Text control.
        auto* value = static_cast<views::BoolControl*>(&control);
        connect(box, &QCheckBox::clicked, this, [this, value, box](bool ticked) {
            // The click has already toggled the box, so a refusing gate puts it back to the stored
            // value, and nothing is written or emitted.
            if (tickGate_ && !tickGate_(*value, ticked)) {
                box->setChecked(value->Get());
                return;
            }
            WriteFromGui(*value, [&] { value->Set(ticked); });
            emit CheckBoxClicked(value, ticked);
        });
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        auto* value = static_cast<views::TextControl*>(&control);
        if (value->Validated()) {
            // A number box is read once the user is done with it: the half-typed text on the
            // way to a valid value is no value to refuse.
            connect(edit, &QLineEdit::editingFinished, this,
                    [this, value, edit] { WriteChecked(*value, edit, edit->text()); });
        } else {
            // A free text box writes on each keystroke. textEdited is not emitted for setText, so
            // a value shown by ShowText is not written back.
            connect(edit, &QLineEdit::textEdited, this, [this, value](const QString& text) {
                WriteFromGui(*value, [&] { value->Set(text.toStdString()); });
            });
        }
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        auto* value = static_cast<views::TextControl*>(&control);
        if (value->Validated()) {
            // Enter must not add what was typed to the list: a refused value would stay offered.
            combo->setInsertPolicy(QComboBox::NoInsert);
            // Choosing an item is checked like a typed value.
            connect(
                combo, &QComboBox::textActivated, this,
                [this, value, combo](const QString& text) { WriteChecked(*value, combo, text); });
            // An editable combo box also checks the typed text when editing ends. A combo box
            // without a line edit has only its items.
            if (QLineEdit* line = combo->lineEdit()) {
                connect(line, &QLineEdit::editingFinished, this,
                        [this, value, combo, line] { WriteChecked(*value, combo, line->text()); });
            }
        } else {
            const auto write = [this, value](const QString& text) {
                WriteFromGui(*value, [&] { value->Set(text.toStdString()); });
            };
            connect(combo, &QComboBox::textActivated, this, write);
            if (combo->lineEdit()) connect(combo->lineEdit(), &QLineEdit::textEdited, this, write);
        }
    }
}

void ControlBinder::ShowValue(const views::Control& control, QWidget* widget) {
    switch (control.GetKind()) {
        case views::Control::Kind::CheckBox:
        case views::Control::Kind::Flag:
            ShowBool(widget, static_cast<const views::BoolControl&>(control).Get());
            break;
        case views::Control::Kind::Text:
            ShowText(widget,
                     QString::fromStdString(static_cast<const views::TextControl&>(control).Get()));
            break;
        case views::Control::Kind::Picture:
            ShowPicture(widget, static_cast<const views::PictureControl&>(control).Get());
            break;
        case views::Control::Kind::Prompt:
            if (auto* box = qobject_cast<QPlainTextEdit*>(widget))
                box->setPlainText(PromptText(static_cast<const views::PromptBox&>(control).Text()));
            break;
        case views::Control::Kind::Counter:
        case views::Control::Kind::List:
            break;
    }
}

bool ControlBinder::IsOwnWrite(const views::Control& control) const {
    // Both tests are needed: a notice for the same control arriving from a worker during a GUI
    // write is another change, and it is still shown.
    return writing_ == &control && QThread::currentThread() == thread();
}

void ControlBinder::WriteFromGui(const views::Control& control,
                                 const std::function<void()>& write) {
    // The core's notice of this write comes back synchronously on this thread; the widget
    // already shows the value, and replaying it later could undo keystrokes typed meanwhile.
    writing_ = &control;
    write();
    writing_ = nullptr;
}

void ControlBinder::SetGates(TextGate text, TickGate tick) {
    textGate_ = std::move(text);
    tickGate_ = std::move(tick);
}

void ControlBinder::WriteChecked(views::TextControl& control, QWidget* widget,
                                 const QString& text) {
    // A refusing gate puts the stored value back in the box, and nothing is written.
    if (textGate_ && !textGate_(control, text)) {
        ShowText(widget, QString::fromStdString(control.Get()));
        return;
    }
    WriteFromGui(control, [&] { control.Set(text.toStdString()); });
    // A refused value leaves the control as it was: the box shows that value again. An accepted
    // one may be spelled anew (" 60" becomes "60").
    ShowText(widget, QString::fromStdString(control.Get()));
}

// The lambda runs later on the binder's thread, and the widget is looked up only then.
void ControlBinder::Post(const views::Control& control, std::function<void(QWidget*)> apply) {
    QMetaObject::invokeMethod(
        this,
        [this, key = &control, apply = std::move(apply)] {
            const auto it = widgets_.find(key);
            // An entry whose widget tests null is skipped, so a widget already gone is not
            // touched.
            if (it != widgets_.end() && it->second) apply(it->second);
        },
        Qt::QueuedConnection);
}

void ControlBinder::BoolChanged(const views::BoolControl& control, bool value) {
    // Controls without a widget, and the echo of the binder's own write, are dropped before
    // anything is queued.
    if (!widgets_.contains(&control) || IsOwnWrite(control)) return;
    Post(control, [value](QWidget* widget) { ShowBool(widget, value); });
}

void ControlBinder::TextChanged(const views::TextControl& control, const std::string& value) {
    if (!widgets_.contains(&control) || IsOwnWrite(control)) return;
    // The value is copied into a QString now, so the queued call holds no reference to the
    // notifier's string.
    Post(control,
         [text = QString::fromStdString(value)](QWidget* widget) { ShowText(widget, text); });
}

void ControlBinder::PictureChanged(const views::PictureControl& control, const std::string& bytes) {
    // Pictures get no own-write test; Bind connects no edit that writes a picture.
    if (!widgets_.contains(&control)) return;
    Post(control, [bytes](QWidget* widget) { ShowPicture(widget, bytes); });
}

void ControlBinder::PromptAppended(const views::PromptBox&, std::string_view text) {
    std::lock_guard lock(promptMutex_);
    // Appends pile up until the GUI thread flushes them. promptQueued_ keeps at most one flush
    // queued, so ten appends before a flush cost one call.
    promptPending_.append(text);
    if (!promptQueued_) {
        promptQueued_ = true;
        QMetaObject::invokeMethod(this, &ControlBinder::FlushPrompt, Qt::QueuedConnection);
    }
}

void ControlBinder::PromptCleared(const views::PromptBox&) {
    std::lock_guard lock(promptMutex_);
    // A clear drops the text appended before it, which the box would have erased anyway. Text
    // appended after the clear stays pending and is drawn after it.
    promptPending_.clear();
    promptClear_ = true;
    if (!promptQueued_) {
        promptQueued_ = true;
        QMetaObject::invokeMethod(this, &ControlBinder::FlushPrompt, Qt::QueuedConnection);
    }
}

void ControlBinder::FlushPrompt() {
    std::string text;
    bool clear;
    {
        std::lock_guard lock(promptMutex_);
        // The swap takes the pending text and leaves the buffer empty. The lock is then released
        // before the widget work, and later appends queue a new flush.
        text.swap(promptPending_);
        clear = promptClear_;
        promptClear_ = false;
        promptQueued_ = false;
    }
    const auto it = widgets_.find(&state_.prompt);
    auto* box = it == widgets_.end() ? nullptr : qobject_cast<QPlainTextEdit*>(it->second.data());
    if (!box) return;
    // The clear comes before the insertion because all pending text arrived after the last clear.
    if (clear) box->clear();
    if (text.empty()) return;
    // The user may have clicked elsewhere in the box, so the cursor goes to the end first and the
    // insertion appends.
    box->moveCursor(QTextCursor::End);
    box->insertPlainText(PromptText(text));
    box->ensureCursorVisible();
}

}  // namespace wxp::gui
