/*
 * Builds the statistics page as two Qt Charts bar charts, each with a summary label above it. The
 * history is read through source_ on a QtConcurrent pool thread. The QFutureWatcher's finished
 * signal brings the result back to the window's thread, where Apply writes the texts and Fill
 * writes the bars and rescales the value axis. reading_ is set by Refresh and cleared when the
 * read finishes, so at most one read runs at a time. Reads start on show and on the minute timer,
 * but only while the page is visible.
 */
#include "gui/statistics_page.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QColor>
#include <QCursor>
#include <QFutureWatcher>
#include <QLabel>
#include <QTimer>
#include <QToolTip>
#include <QValueAxis>
#include <QtConcurrent>
#include <algorithm>
#include <ctime>

#include "gui/stretch.h"
#include "views/history_text.h"

namespace wxp::gui {

namespace {

// Sixty thousand milliseconds, which is one minute.
constexpr int kRefreshMs = 60 * 1000;

// What each bar of an hour or a day stands for, in the charts' order.
const char* const kSeriesNames[] = {"收到消息", "已回复", "同意好友", "群发成功", "群发失败"};

// The positions must match kSeriesNames and Chart::sets, because Fill writes value s into
// chart.sets[s].
std::array<std::int64_t, 5> Values(const marketing::ActivityCounts& c) {
    return {c.received, c.answered, c.friendsAccepted, c.SendsOk(), c.SendsFailed()};
}

QStringList HourNames() {
    QStringList names;
    for (int hour = 0; hour < 24; ++hour) names << QStringLiteral("%1 时").arg(hour);
    return names;
}

// Twenty-four two-digit names do not fit under the bars: every third hour is named, at its
// bar's place, in a face that stays readable.
QCategoryAxis* HourAxis() {
    auto* axis = new QCategoryAxis;
    // Hour h's label sits at value h. The range from -0.5 to 23.5 gives each of the 24 bars a
    // one-unit slot centred on its integer position.
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    for (int hour = 0; hour < 24; hour += 3) axis->append(QString::number(hour), hour);
    axis->setRange(-0.5, 23.5);
    axis->setGridLineVisible(false);
    return axis;
}

// Uses local time, so the midnight starting the third of March reads "3/3".
QString DayName(std::chrono::system_clock::time_point midnight) {
    const std::time_t t = std::chrono::system_clock::to_time_t(midnight);
    std::tm local{};
    localtime_r(&t, &local);
    return QStringLiteral("%1/%2").arg(local.tm_mon + 1).arg(local.tm_mday);
}

}  // namespace

QString ActivitySummary(const QString& span, const marketing::ActivityCounts& counts) {
    QString text = span + QStringLiteral("：收到消息 %1 · 已回复 %2 · 同意好友 %3 · 群发成功 %4")
                              .arg(counts.received)
                              .arg(counts.answered)
                              .arg(counts.friendsAccepted)
                              .arg(counts.SendsOk());
    text += QStringLiteral(" · 群发失败 %1").arg(counts.SendsFailed());
    QStringList failures;
    // Each non-"ok" outcome with a count is listed by its display text. The list is added in
    // parentheses after the failure total.
    for (const auto& [outcome, count] : counts.sends) {
        if (outcome == "ok" || count == 0) continue;
        failures << QStringLiteral("%1 %2")
                        .arg(QString::fromStdString(views::OutcomeText(outcome)))
                        .arg(count);
    }
    if (!failures.isEmpty())
        text += QStringLiteral("（") + failures.join(QStringLiteral("，")) + QStringLiteral("）");
    return text;
}

// Tries steps of 1, 2 and 5 times growing powers of ten until four or fewer steps cover `largest`.
// For example, 38 takes 38 steps of 1, 19 of 2 and 8 of 5, then 4 of 10, giving top 40 with 5
// ticks. Zero or a negative value gives the default {1, 2}.
RoundAxis RoundAxisFor(std::int64_t largest) {
    if (largest <= 0) return {};
    // Four steps leave room for every label on the shorter chart.
    constexpr int kMostSteps = 4;
    for (std::int64_t power = 1;; power *= 10) {
        for (const std::int64_t factor : {1, 2, 5}) {
            const std::int64_t step = factor * power;
            // This is a ceiling division: a partly used last step still counts as a whole step.
            const std::int64_t steps = (largest + step - 1) / step;
            if (steps <= kMostSteps) return {steps * step, static_cast<int>(steps) + 1};
        }
    }
}

QString BarToolTip(const QString& slot, const QString& series, qreal value) {
    // The bar value is shown as a whole number.
    return QStringLiteral("%1 · %2：%3").arg(slot, series).arg(static_cast<qint64>(value));
}

StatisticsPage::StatisticsPage(Source source, QWidget* parent)
    : QWidget(parent),
      source_(std::move(source)),
      minute_(new QTimer(this)),
      watcher_(new QFutureWatcher<std::optional<marketing::HistoryStats>>(this)) {
    setObjectName(QStringLiteral("运行统计页"));
    setGeometry(0, 0, 523, 432);
    todayText_ = new QLabel(this);
    todayText_->setObjectName(QStringLiteral("统计_今天"));
    todayText_->setGeometry(8, 30, 507, 30);
    todayText_->setWordWrap(true);
    todayText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    today_ = MakeChart("统计_今天图表", HourAxis(), HourNames());
    ShowValueOnHover(today_);
    today_.view->setGeometry(2, 58, 519, 172);
    weekText_ = new QLabel(this);
    weekText_->setObjectName(QStringLiteral("统计_近7天"));
    weekText_->setGeometry(8, 233, 507, 30);
    weekText_->setWordWrap(true);
    weekText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* days = new QBarCategoryAxis;
    // Seven distinct names until the first read names the days.
    for (int day = 0; day < 7; ++day) days->append(QString(day + 1, QLatin1Char(' ')));
    // The tooltip names start empty until Apply fills week_.names with the dates.
    week_ = MakeChart("统计_近7天图表", days, QStringList(7, QString()));
    ShowValueOnHover(week_);
    week_.view->setGeometry(2, 260, 519, 170);
    // A larger window gives both charts more room, half of it each.
    auto* stretcher = new Stretcher(this);
    if (parentWidget() != nullptr) stretcher->Add(this, kGrow);
    stretcher->Add(todayText_, kGrowWide);
    stretcher->Add(today_.view, Anchor{0, 0, 1, 0.5});
    stretcher->Add(weekText_, Anchor{0, 0.5, 1, 0.5});
    stretcher->Add(week_.view, Anchor{0, 0.5, 1, 1});

    minute_->setInterval(kRefreshMs);
    // The timer runs all the time, but a tick while the page is hidden does nothing. showEvent
    // reads again when the page comes back.
    connect(minute_, &QTimer::timeout, this, [this] {
        if (isVisible()) Refresh();
    });
    minute_->start();
    // reading_ is cleared before Apply, so a handler of Applied may start the next Refresh.
    connect(watcher_, &QFutureWatcher<std::optional<marketing::HistoryStats>>::finished, this,
            [this] {
                reading_ = false;
                Apply(watcher_->result());
            });
}

// A read still running is waited for (it takes well under a second): its source may refer to
// what the owner frees next, such as the program's clock.
StatisticsPage::~StatisticsPage() {
    watcher_->waitForFinished();
}

StatisticsPage::Chart StatisticsPage::MakeChart(const char* name, QAbstractAxis* categories,
                                                const QStringList& names) {
    Chart chart;
    chart.names = names;
    auto* series = new QBarSeries;
    series->setBarWidth(0.9);
    // The count above each bar; a bar of nothing has no count to read.
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsFormat(QStringLiteral("@value"));
    for (const char* setName : kSeriesNames) {
        auto* set = new QBarSet(QString::fromUtf8(setName));
        // Each set gets one zeroed slot per category, so that Fill's replace(i) has an existing
        // index to overwrite.
        for (qsizetype i = 0; i < names.size(); ++i) set->append(0);
        series->append(set);
        chart.sets.push_back(set);
    }
    auto* qchart = new QChart;
    qchart->addSeries(series);
    qchart->setAnimationOptions(QChart::NoAnimation);
    qchart->setMargins(QMargins(2, 2, 2, 2));
    qchart->setBackgroundRoundness(0);
    QFont small = font();
    small.setPixelSize(10);
    QFont tiny = small;
    tiny.setPixelSize(8);
    for (QBarSet* set : chart.sets) {
        set->setLabelFont(tiny);
        // Above the bar, on the chart's white: the theme's light label colour would vanish.
        set->setLabelColor(QColor(0x33, 0x33, 0x33));
    }
    chart.categories = categories;
    chart.categories->setLabelsFont(small);
    qchart->addAxis(chart.categories, Qt::AlignBottom);
    series->attachAxis(chart.categories);
    chart.values = new QValueAxis;
    chart.values->setLabelFormat(QStringLiteral("%d"));
    chart.values->setLabelsFont(small);
    // A placeholder range until the first Fill sets one from the counts.
    chart.values->setRange(0, 1);
    qchart->addAxis(chart.values, Qt::AlignLeft);
    series->attachAxis(chart.values);
    qchart->legend()->setVisible(true);
    qchart->legend()->setFont(small);
    qchart->legend()->setAlignment(Qt::AlignTop);
    // The view takes the chart, and the view is a child of this page.
    chart.view = new QChartView(qchart, this);
    chart.view->setObjectName(QString::fromUtf8(name));
    chart.view->setRenderHint(QPainter::Antialiasing, false);
    return chart;
}

void StatisticsPage::ShowValueOnHover(Chart& chart) {
    QChartView* view = chart.view;
    // The names are captured by address, so that Apply's later reassignment of week_.names reaches
    // the tooltip. This needs the Chart member to stay where it is for the page's life.
    const QStringList* names = &chart.names;
    auto* series = static_cast<QBarSeries*>(view->chart()->series().constFirst());
    connect(series, &QBarSeries::hovered, view,
            [view, names](bool inside, int index, QBarSet* set) {
                // Leaving a bar, or an index outside the names, clears both the stored tooltip and
                // the one on screen.
                if (!inside || index < 0 || index >= names->size()) {
                    view->setToolTip(QString());
                    QToolTip::hideText();
                    return;
                }
                view->setToolTip(BarToolTip(names->at(index), set->label(), set->at(index)));
                QToolTip::showText(QCursor::pos(), view->toolTip(), view);
            });
}

template <std::size_t N>
void StatisticsPage::Fill(Chart& chart, const std::array<marketing::ActivityCounts, N>& counts) {
    // The axis is scaled to the tallest bar across all five series.
    std::int64_t top = 0;
    for (std::size_t i = 0; i < N; ++i) {
        const auto values = Values(counts[i]);
        for (std::size_t s = 0; s < values.size(); ++s) {
            chart.sets[s]->replace(static_cast<qsizetype>(i), static_cast<qreal>(values[s]));
            top = std::max(top, values[s]);
        }
    }
    // Room above the highest bar for its count.
    const RoundAxis axis = RoundAxisFor(top + 1);
    // The count first: a new range lays the axis out again, a new count alone may wait.
    chart.values->setTickCount(axis.ticks);
    chart.values->setRange(0, static_cast<qreal>(axis.top));
}

void StatisticsPage::Refresh() {
    // A refresh asked for while a read runs is dropped, not queued. The next timer tick or show
    // will read again.
    if (reading_) return;
    if (!source_) {
        Apply(std::nullopt);
        return;
    }
    reading_ = true;
    // The lambda captures its own copy of source_, so the pool thread does not touch the page's
    // members.
    watcher_->setFuture(QtConcurrent::run([source = source_] { return source(); }));
}

void StatisticsPage::Apply(const std::optional<marketing::HistoryStats>& stats) {
    // When no history can be read, only the texts change, and the bars keep their last values.
    if (!stats) {
        todayText_->setText(QStringLiteral("没有可读的历史记录"));
        weekText_->clear();
        emit Applied();
        return;
    }
    todayText_->setText(ActivitySummary(QStringLiteral("今天（按小时）"), stats->today));
    weekText_->setText(ActivitySummary(QStringLiteral("近 7 天（按天）"), stats->week));
    Fill(today_, stats->todayByHour);
    QStringList days;
    for (const auto& midnight : stats->dayStart) days << DayName(midnight);
    week_.names = days;
    auto* dayAxis = static_cast<QBarCategoryAxis*>(week_.categories);
    // The axis is rebuilt only when the dates differ, so the minute refreshes within one day leave
    // it untouched.
    if (dayAxis->categories() != days) {
        dayAxis->clear();
        dayAxis->append(days);
    }
    Fill(week_, stats->byDay);
    emit Applied();
}

void StatisticsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each time the page is shown, a read starts, unless one is already running.
    Refresh();
}

}  // namespace wxp::gui
