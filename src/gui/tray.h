#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace wxp::gui {

// The tray icon and its pop-up menu "托盘菜单": the way back to the hidden main window and
// the way to end the program. Without a system tray (bare X servers, offscreen) no icon is put
// up; the menu still exists and its actions still work.
class TrayController final : public QObject {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void()> show;  // show the window, restored and centred
        std::function<void()> hide;
        std::function<void()> quit;
    };

    // `available`: whether a system tray can show the icon.
    TrayController(QWidget* window, const QString& tip, Actions actions, bool available);
    ~TrayController() override;

    bool IsAvailable() const { return available_; }
    QMenu* Menu() const { return menu_; }
    QSystemTrayIcon* Icon() const { return icon_; }

    // Left click on the icon: hide the visible window, show the hidden one.
    void Toggle();

  private:
    QWidget* window_;
    Actions actions_;
    bool available_;
    QMenu* menu_;
    QSystemTrayIcon* icon_ = nullptr;
};

}  // namespace wxp::gui
