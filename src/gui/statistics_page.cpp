#include "gui/statistics_page.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFutureWatcher>
#include <QLabel>
#include <QTimer>
#include <QValueAxis>
#include <QtConcurrent>
#include <algorithm>
#include <ctime>

namespace wxp::gui {

namespace {

constexpr int kRefreshMs = 60 * 1000;

// What each bar of an hour or a day stands for, in the charts' order.
const char* const kSeriesNames[] = {"收到消息", "已回复", "同意好友", "群发成功", "群发失败"};

std::array<std::int64_t, 5> Values(const marketing::ActivityCounts& c) {
    return {c.received, c.answered, c.friendsAccepted, c.SendsOk(), c.SendsFailed()};
}

QStringList HourNames() {
    QStringList names;
    for (int hour = 0; hour < 24; ++hour) names << QString::number(hour);
    return names;
}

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
    for (const auto& [outcome, count] : counts.sends) {
        if (outcome == "ok" || count == 0) continue;
        failures << QStringLiteral("%1 %2")
                        .arg(QString::fromStdString(marketing::OutcomeText(outcome)))
                        .arg(count);
    }
    if (!failures.isEmpty())
        text += QStringLiteral("（") + failures.join(QStringLiteral("，")) + QStringLiteral("）");
    return text;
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
    today_ = MakeChart("统计_今天图表", HourNames(), /*legend=*/true);
    today_.view->setGeometry(2, 58, 519, 190);
    weekText_ = new QLabel(this);
    weekText_->setObjectName(QStringLiteral("统计_近7天"));
    weekText_->setGeometry(8, 252, 507, 30);
    weekText_->setWordWrap(true);
    weekText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    week_ = MakeChart("统计_近7天图表", QStringList(7, QString()), /*legend=*/false);
    week_.view->setGeometry(2, 280, 519, 150);

    minute_->setInterval(kRefreshMs);
    connect(minute_, &QTimer::timeout, this, [this] {
        if (isVisible()) Refresh();
    });
    minute_->start();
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

StatisticsPage::Chart StatisticsPage::MakeChart(const char* name, const QStringList& categories,
                                                bool legend) {
    Chart chart;
    auto* series = new QBarSeries;
    series->setBarWidth(0.9);
    for (const char* setName : kSeriesNames) {
        auto* set = new QBarSet(QString::fromUtf8(setName));
        for (qsizetype i = 0; i < categories.size(); ++i) set->append(0);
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
    chart.categories = new QBarCategoryAxis;
    chart.categories->append(categories);
    // Two-digit hours in 24 columns: a smaller face, or the axis elides them.
    QFont tiny = small;
    tiny.setPixelSize(categories.size() > 12 ? 8 : 10);
    chart.categories->setLabelsFont(tiny);
    qchart->addAxis(chart.categories, Qt::AlignBottom);
    series->attachAxis(chart.categories);
    chart.values = new QValueAxis;
    chart.values->setLabelFormat(QStringLiteral("%d"));
    chart.values->setLabelsFont(small);
    chart.values->setRange(0, 1);
    qchart->addAxis(chart.values, Qt::AlignLeft);
    series->attachAxis(chart.values);
    qchart->legend()->setVisible(legend);
    qchart->legend()->setFont(small);
    qchart->legend()->setAlignment(Qt::AlignTop);
    chart.view = new QChartView(qchart, this);
    chart.view->setObjectName(QString::fromUtf8(name));
    chart.view->setRenderHint(QPainter::Antialiasing, false);
    return chart;
}

template <std::size_t N>
void StatisticsPage::Fill(Chart& chart, const std::array<marketing::ActivityCounts, N>& counts) {
    std::int64_t top = 1;
    for (std::size_t i = 0; i < N; ++i) {
        const auto values = Values(counts[i]);
        for (std::size_t s = 0; s < values.size(); ++s) {
            chart.sets[s]->replace(static_cast<qsizetype>(i), static_cast<qreal>(values[s]));
            top = std::max(top, values[s]);
        }
    }
    chart.values->setRange(0, static_cast<qreal>(top));
    // Whole-number ticks for small counts; the axis picks round steps for large ones.
    chart.values->setTickCount(static_cast<int>(std::min<std::int64_t>(top, 4)) + 1);
}

void StatisticsPage::Refresh() {
    if (reading_) return;
    if (!source_) {
        Apply(std::nullopt);
        return;
    }
    reading_ = true;
    watcher_->setFuture(QtConcurrent::run([source = source_] { return source(); }));
}

void StatisticsPage::Apply(const std::optional<marketing::HistoryStats>& stats) {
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
    if (week_.categories->categories() != days) {
        week_.categories->clear();
        week_.categories->append(days);
    }
    Fill(week_, stats->byDay);
    emit Applied();
}

void StatisticsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Refresh();
}

}  // namespace wxp::gui
