// "运行统计" over a 90-day history of 1,000,000 rows: the query that counts today per hour and
// the last seven days per day (run off the window's thread), and what the window's thread
// spends applying its result to the page and painting it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <random>

#include "gui/statistics_page.h"
#include "marketing/history_db.h"
#include "marketing/history_stats.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

constexpr std::int64_t kRows = 1'000'000;
constexpr std::int64_t kDays = 90;
// One day in milliseconds: 86,400,000.
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

// Fixed once at start-up, so the seeded history and every query share one "now".
const system_clock::time_point kNow = system_clock::now();

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(kNow.time_since_epoch()).count();
}

// Three events for each send, spread evenly over the 90 days up to now.
const fs::path& SeededHistory() {
    // The static local builds the database once per process, the first time either benchmark asks,
    // and both benchmarks call it before their timed loops.
    static const fs::path file = [] {
        const fs::path dir = fs::temp_directory_path() / "wxpilot-statistics-bench";
        // Removing the directory first gives each run a fresh file.
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path path = dir / wxp::marketing::kHistoryFileName;
        wxp::marketing::HistoryDb db;
        if (!db.OpenForWriting(path)) std::abort();
        std::int64_t run = *db.BeginRun(0);
        // The fixed seed makes every run write the same history.
        std::mt19937_64 random(7);
        using wxp::domain::EventKind;
        const EventKind kinds[] = {EventKind::Text, EventKind::Text, EventKind::RedPacket,
                                   EventKind::FriendRequest};
        const char* outcomes[] = {"ok", "ok", "ok", "refused", "rate_limited", "transport"};
        const std::int64_t start = NowMs() - kDays * kDayMs;
        std::vector<wxp::marketing::HistoryWrite> batch;
        for (std::int64_t i = 0; i < kRows; ++i) {
            // The step is 90 × 86,400,000 / 1,000,000 = 7,776 ms, so the last row lies 7,776 ms
            // before kNow.
            const std::int64_t at = start + i * (kDays * kDayMs / kRows);
            // Every fourth row is a send: 250,000 sends and 750,000 events.
            if (i % 4 == 3) {
                wxp::marketing::SendWrite send;
                send.timeMs = at;
                send.target = "群" + std::to_string(i % 300);
                send.content = "本周新品九折，欢迎选购";
                send.outcome = outcomes[random() % 6];
                batch.emplace_back(std::move(send));
            } else {
                wxp::marketing::EventWrite event;
                using wxp::domain::AnswerAction;
                wxp::domain::InboxEntry& entry = event.entry;
                event.timeMs = at;
                entry.id = static_cast<std::uint64_t>(i);
                entry.event.name = "好友" + std::to_string(i % 5000);
                entry.event.kind = kinds[random() % 4];
                entry.event.content = "你好，请问这个多少钱？";
                const bool answered = random() % 2 == 0;
                // A friend request is always marked accepted, whatever the answered draw.
                entry.action = entry.event.kind == EventKind::FriendRequest
                                   ? AnswerAction::FriendAccepted
                                   : (answered ? AnswerAction::Reply : AnswerAction::None);
                if (answered) {
                    entry.detail = wxp::domain::AnswerDetail::Sent;
                    entry.detailValue = "您好，统一价 99 元";
                }
                entry.status = wxp::domain::EventStatus::Handled;
                batch.emplace_back(std::move(event));
            }
            // Writes go in batches of 50,000; 1,000,000 is a multiple of that, so the final Apply
            // below gets an empty batch.
            if (batch.size() == 50'000) {
                if (!db.Apply(batch, run)) std::abort();
                batch.clear();
            }
        }
        if (!db.Apply(batch, run)) std::abort();
        return path;
    }();
    return file;
}

// The query as the page's pool thread runs it, with a fresh connection each time.
void BM_ReadHistoryStats(benchmark::State& bench) {
    const fs::path& file = SeededHistory();
    for (auto _ : bench) {
        auto stats = wxp::marketing::ReadHistoryStats(file, kNow);
        if (!stats) bench.SkipWithError("unreadable");
        benchmark::DoNotOptimize(stats);
    }
}
// Wall-clock time is what is reported.
BENCHMARK(BM_ReadHistoryStats)->Unit(benchmark::kMillisecond)->UseRealTime();

// The window's thread: the counts applied to both charts and labels, then painted.
void BM_ApplyStatistics(benchmark::State& bench) {
    // The query runs once, outside the timing, so each iteration times Apply only.
    const auto stats = wxp::marketing::ReadHistoryStats(SeededHistory(), kNow);
    wxp::gui::StatisticsPage page({});
    // A fixed size keeps paint cost comparable between runs.
    page.resize(523, 432);
    page.show();
    // Lets the events posted by show() be handled before timing starts.
    QApplication::processEvents();
    for (auto _ : bench) {
        page.Apply(stats);
        // With paint=1, grab() renders the page to a pixmap, which adds the painting cost.
        if (bench.range(0) != 0) benchmark::DoNotOptimize(page.grab());
    }
}
BENCHMARK(BM_ApplyStatistics)->Arg(0)->Arg(1)->ArgNames({"paint"})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // QApplication must exist before any widget, and it may take out its own arguments before the
    // benchmark library reads the rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
