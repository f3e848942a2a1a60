#pragma once

#include <QWidget>

class QStackedWidget;
class QTabBar;

namespace wxp::gui {

// A tab control whose pages cover the whole control, with the tab bar drawn over their top
// edge. The window's layout places page controls in the control's own coordinates (the first
// row of controls starts just below the tabs), so a QTabWidget, which shrinks its pages by the
// tab bar's height, would push every page down and clip the bottom rows.
class TabControl : public QWidget {
    Q_OBJECT
  public:
    explicit TabControl(QWidget* parent = nullptr);

    // Adds an empty page with the given tab caption and returns it; controls are its children.
    QWidget* AddPage(const QString& caption, const QString& objectName);

    int count() const;
    QString tabText(int index) const;
    QWidget* page(int index) const;
    int currentIndex() const;
    void setCurrentIndex(int index);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void ArrangeChildren();

    QTabBar* tabs_;
    QStackedWidget* pages_;
};

}  // namespace wxp::gui
