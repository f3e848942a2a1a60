/*
 * Builds the tray menu and, when a system tray is available, the tray icon that carries it, and
 * wires each menu entry and the icon's click to the callbacks passed in. The menu has no parent
 * and is deleted by the destructor. The icon is a child of the controller, which is a child of the
 * window. Without a tray the icon pointer stays null, so tooltip changes are only stored and
 * notifications are refused.
 */
#include "gui/tray.h"

#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

namespace wxp::gui {

namespace {

QIcon ProgramIcon() {
    // Drawn at 32x32 on a transparent ground: a rounded square inset one pixel with corner radius
    // 7, under a centred 20-pixel bold letter.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x2d, 0xb8, 0x4d));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(1, 1, 30, 30, 7, 7);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(20);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("W"));
    return QIcon(pixmap);
}

}  // namespace

TrayController::TrayController(QWidget* window, const QString& tip, Actions actions, bool available)
    : QObject(window),
      window_(window),
      actions_(std::move(actions)),
      available_(available),
      tip_(tip) {
    // Parentless: a menu parented to the window would be a child window of it.
    menu_ = new QMenu;
    menu_->setObjectName(QStringLiteral("托盘菜单"));
    menu_->setTitle(QStringLiteral("托盘菜单"));
    connect(menu_->addAction(QStringLiteral("显示")), &QAction::triggered, this, [this] {
        if (actions_.show) actions_.show();
    });
    connect(menu_->addAction(QStringLiteral("隐藏")), &QAction::triggered, this, [this] {
        if (actions_.hide) actions_.hide();
    });
    // Optional entries appear only when their callback is set, so their lambdas need no null
    // check, unlike show, hide and quit.
    if (actions_.pacing) {
        connect(menu_->addAction(QStringLiteral("发送节奏…")), &QAction::triggered, this,
                [this] { actions_.pacing(); });
    }
    if (actions_.schedule) {
        connect(menu_->addAction(QStringLiteral("定时…")), &QAction::triggered, this,
                [this] { actions_.schedule(); });
    }
    // Queued: ending the program from inside the menu's own signal would pull the menu away
    // under its feet.
    connect(
        menu_->addAction(QStringLiteral("关闭")), &QAction::triggered, this,
        [this] {
            if (actions_.quit) actions_.quit();
        },
        Qt::QueuedConnection);

    // The window icon is set even when there is no tray.
    window_->setWindowIcon(ProgramIcon());
    if (!available_) return;
    icon_ = new QSystemTrayIcon(ProgramIcon(), this);
    icon_->setToolTip(tip);
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A double click does nothing; the context menu is Qt's own.
                if (reason == QSystemTrayIcon::Trigger) Toggle();
            });
    icon_->show();
}

TrayController::~TrayController() {
    delete menu_;
}

void TrayController::SetToolTip(const QString& tip) {
    if (tip == tip_) return;
    tip_ = tip;
    if (icon_ != nullptr) icon_->setToolTip(tip);
}

void TrayController::Toggle() {
    // A minimized window counts as hidden, so a click restores it instead of hiding it.
    if (window_->isVisible() && !window_->isMinimized()) {
        if (actions_.hide) actions_.hide();
    } else if (actions_.show) {
        actions_.show();
    }
}

bool TrayController::Notify(const QString& title, const QString& text) {
    if (icon_ == nullptr) return false;
    // Shown with the warning icon; the count rises only when a message was handed to the tray.
    icon_->showMessage(title, text, QSystemTrayIcon::Warning);
    ++notifications_;
    return true;
}

}  // namespace wxp::gui
