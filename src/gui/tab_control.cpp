#include "gui/tab_control.h"

#include <QFrame>
#include <QStackedWidget>
#include <QTabBar>

namespace wxp::gui {

TabControl::TabControl(QWidget* parent)
    : QWidget(parent), tabs_(new QTabBar(this)), pages_(new QStackedWidget(this)) {
    tabs_->setObjectName(QStringLiteral("tabBar"));
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    // No frame on the stack: a frame would inset the pages. Each page draws its own.
    pages_->setFrameShape(QFrame::NoFrame);
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
    ArrangeChildren();
}

QWidget* TabControl::AddPage(const QString& caption, const QString& objectName) {
    auto* page = new QFrame;
    page->setObjectName(objectName);
    page->setFrameShape(QFrame::StyledPanel);
    page->setAutoFillBackground(true);
    pages_->addWidget(page);
    tabs_->addTab(caption);
    ArrangeChildren();
    return page;
}

int TabControl::count() const {
    return tabs_->count();
}
QString TabControl::tabText(int index) const {
    return tabs_->tabText(index);
}
QWidget* TabControl::page(int index) const {
    return pages_->widget(index);
}
int TabControl::currentIndex() const {
    return tabs_->currentIndex();
}
void TabControl::setCurrentIndex(int index) {
    tabs_->setCurrentIndex(index);
}

void TabControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ArrangeChildren();
}

void TabControl::ArrangeChildren() {
    pages_->setGeometry(0, 0, width(), height());
    // The stack's layout sizes its pages only once shown; size them now so the pages' places
    // hold from the start.
    for (int i = 0; i < pages_->count(); ++i) pages_->widget(i)->setGeometry(pages_->rect());
    const QSize bar = tabs_->sizeHint();
    tabs_->setGeometry(0, 0, qMin(bar.width(), width()), bar.height());
    tabs_->raise();
}

}  // namespace wxp::gui
