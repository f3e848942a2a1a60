#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "marketing/history_stats.h"

class QAbstractAxis;
class QBarSet;
class QChart;
class QChartView;
class QLabel;
class QTimer;
class QValueAxis;

template <typename T>
class QFutureWatcher;

namespace wxp::gui {

// The "运行统计" page: today per hour and the last seven days per day, as bar charts of what
// came in, what was answered, friends accepted and broadcast sends, with the counts in words
// above each chart. The history is read off the window's thread, when the page is shown and
// once a minute while it stays shown; only applying the counts runs on the window's thread.
class StatisticsPage final : public QWidget {
    Q_OBJECT
  public:
    // Reads the history; called on a pool thread, so it must not touch the window. Unset: the
    // page says there is no history.
    using Source = std::function<std::optional<marketing::HistoryStats>()>;

    explicit StatisticsPage(Source source, QWidget* parent = nullptr);
    ~StatisticsPage() override;

    // Starts a read unless one is running.
    void Refresh();
    // Shows the counts (window's thread); nothing: the history could not be read.
    void Apply(const std::optional<marketing::HistoryStats>& stats);
    bool Reading() const { return reading_; }

  signals:
    // The counts of a read are shown.
    void Applied();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    struct Chart {
        QChartView* view = nullptr;
        QAbstractAxis* categories = nullptr;  // hours (every third named) or days
        QValueAxis* values = nullptr;
        std::vector<QBarSet*> sets;  // received, answered, accepted, sent, failed
        QStringList names;           // of each bar's hour or day, for its tooltip
    };
    Chart MakeChart(const char* name, QAbstractAxis* categories, const QStringList& names);
    // A bar's tooltip says its value; `chart` stays where it is for the page's life.
    void ShowValueOnHover(Chart& chart);
    template <std::size_t N>
    void Fill(Chart& chart, const std::array<marketing::ActivityCounts, N>& counts);

    Source source_;
    QLabel* todayText_;
    QLabel* weekText_;
    Chart today_;
    Chart week_;
    QTimer* minute_;
    QFutureWatcher<std::optional<marketing::HistoryStats>>* watcher_;
    bool reading_ = false;
};

// The counts of a span in one line, e.g. "今天：收到消息 5 · 已回复 2 · ...".
QString ActivitySummary(const QString& span, const marketing::ActivityCounts& counts);

// A value axis from 0 that holds `largest` in round steps (1, 2 or 5 times a power of ten), at
// most four of them.
struct RoundAxis {
    std::int64_t top = 1;
    int ticks = 2;  // lines, 0 and `top` included

    bool operator==(const RoundAxis&) const = default;
};
RoundAxis RoundAxisFor(std::int64_t largest);

// What the tooltip of a bar says: "9 时 · 收到消息：2".
QString BarToolTip(const QString& slot, const QString& series, qreal value);

}  // namespace wxp::gui
