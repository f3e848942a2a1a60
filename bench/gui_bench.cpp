// The event log view with a million rows: appending batches, replaying them into the view, and
// painting at any scroll position must stay well within a frame.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "gui/list_model.h"
#include "gui/main_window_layout.h"
#include "views/event_log_row.h"
#include "views/window_state.h"

namespace {

wxp::views::Cells LogRow(std::size_t i) {
    wxp::views::EventLogRow row;
    row.name = "好友" + std::to_string(i % 5000);
    row.kind = "收到消息";
    row.content = "你好，请问这个多少钱？" + std::to_string(i);
    row.status = "未处理";
    row.userName = "@" + std::string(32, 'a') + std::to_string(i);
    return row.ToCells();
}

struct LogView {
    explicit LogView(std::size_t rows) {
        for (std::size_t i = 0; i < rows; ++i) state.eventLog.AppendRow(LogRow(i));
        model = new wxp::gui::ListModel(state.eventLog, state.observers,
                                        wxp::gui::ListModel::Source::Live, &view);
        wxp::gui::BindListView(&view, model);
        wxp::gui::ConfigureReportList(&view);
        view.resize(495, 335);
        view.show();
        QApplication::processEvents();
    }
    wxp::domain::Model stateModel;
    wxp::views::WindowState state{stateModel};
    QTableView view;
    wxp::gui::ListModel* model;
};

// A worker appends a batch to a log of a million rows; the GUI replays it and repaints.
void BM_AppendBatchToMillionRowLog(benchmark::State& bench) {
    LogView log(1'000'000);
    const auto batch = static_cast<std::size_t>(bench.range(0));
    std::size_t next = log.state.eventLog.RowCount();
    for (auto _ : bench) {
        for (std::size_t i = 0; i < batch; ++i) log.state.eventLog.AppendRow(LogRow(next++));
        log.model->Flush();
        log.view.scrollToBottom();
        benchmark::DoNotOptimize(log.view.viewport()->grab());
    }
    bench.counters["rows"] = static_cast<double>(log.model->rowCount());
}
BENCHMARK(BM_AppendBatchToMillionRowLog)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);

// Jumping anywhere in a million rows and painting what shows.
void BM_ScrollAndPaintMillionRowLog(benchmark::State& bench) {
    LogView log(1'000'000);
    std::mt19937 random(7);
    QScrollBar* bar = log.view.verticalScrollBar();
    for (auto _ : bench) {
        bar->setValue(static_cast<int>(random() % static_cast<unsigned>(bar->maximum() + 1)));
        benchmark::DoNotOptimize(log.view.viewport()->grab());
    }
}
BENCHMARK(BM_ScrollAndPaintMillionRowLog)->Unit(benchmark::kMillisecond);

// Heap in use per event-log row with a million rows shown in the view: the core's rows plus
// whatever the model and the view keep per row (they should keep nothing).
void BM_MemoryPerRowInView(benchmark::State& bench) {
    for (auto _ : bench) {
        malloc_trim(0);
        const std::size_t before = mallinfo2().uordblks;
        auto log = std::make_unique<LogView>(1'000'000);
        log->view.scrollToBottom();
        QApplication::processEvents();
        const std::size_t after = mallinfo2().uordblks;
        bench.counters["bytes_per_row"] =
            static_cast<double>(after - before) / static_cast<double>(1'000'000);
    }
}
BENCHMARK(BM_MemoryPerRowInView)->Iterations(1)->Unit(benchmark::kMillisecond);

// A worker appends rows as fast as it can for a while; the GUI thread keeps running its event
// loop (flushing the model as the window does) and a 1 ms timer measures the longest gap
// between two of its ticks: the longest time the window could not answer.
void BM_GuiBlockedWhileWorkerAppends(benchmark::State& bench) {
    for (auto _ : bench) {
        LogView log(0);
        std::atomic<bool> stop{false};
        std::atomic<std::size_t> appended{0};
        std::thread worker([&] {
            std::size_t i = 0;
            while (!stop) {
                log.state.eventLog.AppendRow(LogRow(i++));
                appended = i;
            }
        });
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.elapsed();
        qint64 longest = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
            log.view.scrollToBottom();
        });
        tick.start(1);
        while (clock.elapsed() < 3000) QApplication::processEvents(QEventLoop::AllEvents, 5);
        stop = true;
        worker.join();
        bench.counters["longest_block_ms"] = static_cast<double>(longest);
        bench.counters["rows_appended"] = static_cast<double>(appended.load());
    }
}
BENCHMARK(BM_GuiBlockedWhileWorkerAppends)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
