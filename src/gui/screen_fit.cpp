/*
 * Keeps top-level windows and dialogs inside their screen's available area. FitOnScreen works out
 * the target rectangle as plain geometry, and FitWindowOnScreen applies it to a shown window.
 * ScreenKeeper, installed application-wide by KeepWindowsOnScreen, runs it on each Show event of a
 * plain window or dialog.
 */
#include "gui/screen_fit.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace wxp::gui {

QRect FitOnScreen(const QRect& frame, const QRect& available) {
    const QSize size = frame.size().boundedTo(available.size());
    // QRect::right() is left() + width() - 1, hence the + 1. For example, with an available area
    // 1280 wide from x 0, a 600-wide frame at x 900 gets the upper bound 680 and so moves to x
    // 680. Because size was bounded by the available size, the upper bound is never below the
    // lower one, as std::clamp requires.
    const int x = std::clamp(frame.x(), available.left(), available.right() + 1 - size.width());
    const int y = std::clamp(frame.y(), available.top(), available.bottom() + 1 - size.height());
    return {QPoint(x, y), size};
}

void FitWindowOnScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (screen == nullptr) return;
    const QRect frame = window->frameGeometry();
    const QRect fitted = FitOnScreen(frame, screen->availableGeometry());
    if (fitted == frame) return;
    // The frame's edges (title bar, borders) stay as they are; the client area gives way.
    const QSize edges = frame.size() - window->size();
    // resize() sets the client size, so the frame's edges are taken off the fitted frame size
    // first.
    if (fitted.size() != frame.size()) window->resize(fitted.size() - edges);
    window->move(fitted.topLeft());
}

namespace {

class ScreenKeeper final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            const Qt::WindowType type = widget->windowType();
            // Menus, tooltips and the like place themselves.
            if (widget->isWindow() && (type == Qt::Window || type == Qt::Dialog))
                FitWindowOnScreen(widget);
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void KeepWindowsOnScreen(QApplication& application) {
    // The filter is a child of the application, which owns and deletes it.
    application.installEventFilter(new ScreenKeeper(&application));
}

}  // namespace wxp::gui
