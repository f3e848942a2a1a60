#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "views/control.h"
#include "views/window_observer.h"

class QWidget;

namespace wxp::views {
class WindowState;
}  // namespace wxp::views

namespace wxp::gui {

// Keeps the window's check boxes, edit boxes, combo boxes, account label, start button, picture
// box and prompt box the same as the core's state: user edits are written straight to the core,
// and changes the workers make come back as queued calls on the GUI thread. Widgets are found by
// object name = the control's layout name; the hidden counters have none. Report lists are
// required here but bound by their ListModel.
class ControlBinder final : public QObject, private views::WindowObserver {
    Q_OBJECT
  public:
    // Throws std::logic_error naming the control when a shown control of the state has no
    // widget in `window`, more than one, or one that cannot show it: a window that would
    // silently leave a setting unshown and unsaved must not start.
    ControlBinder(views::WindowState& state, QWidget* window);
    ~ControlBinder() override;

    // Applies queued prompt text at once (runs by itself from the event loop).
    void FlushPrompt();

    // Asked before a user's edit is written: a number box's text once the user is done with
    // it, a check box's new tick. False leaves the control as it was and the widget showing
    // that; unset, every edit is written.
    using TextGate = std::function<bool(const views::TextControl& control, const QString& text)>;
    using TickGate = std::function<bool(const views::BoolControl& control, bool ticked)>;
    void SetGates(TextGate text, TickGate tick);

  signals:
    // The user clicked a check box; emitted after its new value was written to the core.
    void CheckBoxClicked(const views::BoolControl* control, bool ticked);

  private:
    void BoolChanged(const views::BoolControl& control, bool value) override;
    void TextChanged(const views::TextControl& control, const std::string& value) override;
    void PictureChanged(const views::PictureControl& control, const std::string& bytes) override;
    void PromptAppended(const views::PromptBox& box, std::string_view text) override;
    void PromptCleared(const views::PromptBox& box) override;

    void Bind(views::Control& control, QWidget* widget);
    void ShowValue(const views::Control& control, QWidget* widget);
    // True when the notice comes from the GUI's own write of this control.
    bool IsOwnWrite(const views::Control& control) const;
    void WriteFromGui(const views::Control& control, const std::function<void()>& write);
    // Writes a box whose control checks what it takes, and shows what the control kept.
    void WriteChecked(views::TextControl& control, QWidget* widget, const QString& text);
    void Post(const views::Control& control, std::function<void(QWidget*)> apply);

    views::WindowState& state_;
    TextGate textGate_;
    TickGate tickGate_;
    std::map<const views::Control*, QPointer<QWidget>> widgets_;
    // GUI thread only: the control the GUI is writing right now.
    const views::Control* writing_ = nullptr;

    std::mutex promptMutex_;
    std::string promptPending_;
    bool promptClear_ = false;
    bool promptQueued_ = false;
};

// Shows image file bytes (PNG, JPEG) in a picture box, scaled down to fit; empty bytes clear it.
void ShowPicture(QWidget* pictureBox, const std::string& bytes);

}  // namespace wxp::gui
