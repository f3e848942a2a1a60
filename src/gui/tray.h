#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace wxp::gui {

// The tray icon and its pop-up menu "托盘菜单": the way back to the hidden main window, to the
// pacing settings and the start times, and the way to end the program. Without a system tray (bare
// X servers, offscreen) no icon is put up; the menu still exists and its actions still work.
class TrayController final : public QObject {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void()> show;  // show the window where it was, restored
        std::function<void()> hide;
        std::function<void()> quit;      // "关闭": asks first when work runs
        std::function<void()> pacing;    // "发送节奏…"; unset: not in the menu
        std::function<void()> schedule;  // "定时…"; unset: not in the menu
    };

    // `available`: whether a system tray can show the icon.
    TrayController(QWidget* window, const QString& tip, Actions actions, bool available);
    ~TrayController() override;

    bool IsAvailable() const { return available_; }
    QMenu* Menu() const { return menu_; }
    QSystemTrayIcon* Icon() const { return icon_; }

    // What pointing at the icon says; kept also without an icon.
    void SetToolTip(const QString& tip);
    const QString& ToolTip() const { return tip_; }

    // Left click on the icon: hide the visible window, show the hidden one.
    void Toggle();

    // A message from the icon (the program needs the operator). False when there is no icon to
    // show it.
    bool Notify(const QString& title, const QString& text);
    // Messages shown so far.
    int Notifications() const { return notifications_; }

  private:
    QWidget* window_;
    Actions actions_;
    bool available_;
    QMenu* menu_;
    QSystemTrayIcon* icon_ = nullptr;
    QString tip_;
    int notifications_ = 0;
};

}  // namespace wxp::gui
