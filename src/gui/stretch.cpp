/*
 * Keeps absolutely placed controls and chosen table columns in step with their container's growth.
 * Stretcher keeps, for each container, the container's size when its first control was added and
 * each control's rectangle at that time. A resize filter on the container recomputes every
 * rectangle from those bases, so nothing drifts over many resizes. Column growth works the same
 * way, through a filter object owned by the view.
 */
#include "gui/stretch.h"

#include <QEvent>
#include <QTableView>
#include <QWidget>
#include <cmath>

namespace wxp::gui {

void Stretcher::Add(QWidget* control, Anchor anchor) {
    QWidget* container = control->parentWidget();
    if (container == nullptr) return;
    // The base size is taken and the filter installed only for a container's first control; later
    // controls share that base.
    auto [it, added] = containers_.try_emplace(container);
    if (added) {
        it->second.base = container->size();
        container->installEventFilter(this);
    }
    it->second.placed.push_back({control, control->geometry(), anchor});
    Arrange(container, it->second);
}

bool Stretcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        auto* container = static_cast<QWidget*>(watched);
        if (const auto it = containers_.find(container); it != containers_.end())
            Arrange(container, it->second);
    }
    return QObject::eventFilter(watched, event);
}

void Stretcher::Arrange(QWidget* container, const Container& parts) {
    // Growth is clamped at zero, so below the base size every control goes back to its base
    // rectangle instead of shrinking.
    const int dx = std::max(0, container->width() - parts.base.width());
    const int dy = std::max(0, container->height() - parts.base.height());
    const auto by = [](double share, int growth) {
        return static_cast<int>(std::lround(share * growth));
    };
    for (const Placed& p : parts.placed) {
        const int left = p.base.left() + by(p.anchor.left, dx);
        const int top = p.base.top() + by(p.anchor.top, dy);
        // For example, take a control with base 10,20 and size 100x30 in a container 400 wide that
        // grows to 500. kStickRight gives left 110, right 210, width 100. kGrow keeps left 10 and
        // gives width 200.
        const int right = p.base.left() + p.base.width() + by(p.anchor.right, dx);
        const int bottom = p.base.top() + p.base.height() + by(p.anchor.bottom, dy);
        p.control->setGeometry(left, top, right - left, bottom - top);
    }
}

namespace {

class ColumnGrowth final : public QObject {
  public:
    ColumnGrowth(QTableView* view, std::vector<std::pair<int, double>> shares)
        : QObject(view), view_(view), baseWidth_(view->width()), shares_(std::move(shares)) {
        // Column bases are read once here, against the view's width at this moment.
        for (const auto& [column, share] : shares_)
            baseColumns_.push_back(view->columnWidth(column));
        view->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == view_ && event->type() == QEvent::Resize) {
            const int extra = std::max(0, view_->width() - baseWidth_);
            for (std::size_t i = 0; i < shares_.size(); ++i)
                view_->setColumnWidth(
                    shares_[i].first,
                    baseColumns_[i] + static_cast<int>(std::lround(shares_[i].second * extra)));
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QTableView* view_;
    int baseWidth_;
    std::vector<std::pair<int, double>> shares_;
    std::vector<int> baseColumns_;
};

}  // namespace

void GrowColumnsWithView(QTableView* view, std::vector<std::pair<int, double>> shares) {
    // The object is owned by the view as its parent, so it is deleted with the view.
    new ColumnGrowth(view, std::move(shares));
}

}  // namespace wxp::gui
