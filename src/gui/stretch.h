#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <map>
#include <vector>

class QWidget;

namespace wxp::gui {

// How far each edge of a control follows its container's growth beyond the size it was laid
// out at: 0 stays, 1 moves by all of it, 0.5 by half. {0, 0, 1, 1} grows with the container;
// {1, 0, 1, 0} keeps its size and sticks to the right.
struct Anchor {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

inline constexpr Anchor kGrow{0, 0, 1, 1};
inline constexpr Anchor kGrowWide{0, 0, 1, 0};
inline constexpr Anchor kStickRight{1, 0, 1, 0};

// Lets controls placed at absolute places grow and move with their container. Each control's
// place when added is its place at the container's size then; a container smaller than that
// puts every control back at its place. Nested containers each follow their own growth.
class Stretcher final : public QObject {
  public:
    explicit Stretcher(QObject* parent = nullptr) : QObject(parent) {}

    // `control`'s parent must already have its laid-out size.
    void Add(QWidget* control, Anchor anchor);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Placed {
        QWidget* control;
        QRect base;
        Anchor anchor;
    };
    struct Container {
        QSize base;
        std::vector<Placed> placed;
    };
    void Arrange(QWidget* container, const Container& parts);

    std::map<QWidget*, Container> containers_;
};

}  // namespace wxp::gui

class QTableView;

namespace wxp::gui {

// The columns of `view` that take its growth beyond its width now, each by its share (shares
// summing to 1 hand out all of it); at its width now or less every column has its width now.
void GrowColumnsWithView(QTableView* view, std::vector<std::pair<int, double>> shares);

}  // namespace wxp::gui
