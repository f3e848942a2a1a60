#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QApplication;
class QWidget;

namespace wxp::gui {

// Where a window whose frame is `frame` goes on a screen whose free area is `available`: as
// large as it is when the screen holds it, else as large as the screen; moved the least that
// puts it wholly on the screen (its title bar never above the screen's top).
QRect FitOnScreen(const QRect& frame, const QRect& available);

// Every window and dialog that opens from now on is made to fit its screen (FitOnScreen), its
// buttons always in reach, whatever its contents asked for.
void KeepWindowsOnScreen(QApplication& application);

// `window` (shown) moved and shrunk as FitOnScreen says.
void FitWindowOnScreen(QWidget* window);

}  // namespace wxp::gui
