// The kept history's slow work at start-up and on export, over a 120-day history of 500,000
// rows: what the caller (the window's thread) spends starting it, and how long the history's
// writer then takes to open and purge the file to 90 days, or to write the CSV file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "data/clock.h"
#include "marketing/history.h"
#include "marketing/history_db.h"
#include "views/history_csv.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

constexpr std::int64_t kRows = 500'000;
constexpr std::int64_t kDays = 120;
constexpr int kKeepDays = 90;
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

double MsSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

const fs::path& Dir() {
    static const fs::path dir = [] {
        const fs::path made = fs::temp_directory_path() / "wxpilot-history-bench";
        fs::remove_all(made);
        fs::create_directories(made);
        return made;
    }();
    return dir;
}

// Events spread evenly over the 120 days up to now, made once and copied for each round.
const fs::path& SeededHistory() {
    static const fs::path file = [] {
        const fs::path path = Dir() / "seed.sqlite";
        wxp::marketing::HistoryDb db;
        if (!db.OpenForWriting(path)) std::abort();
        std::int64_t run = *db.BeginRun(0);
        const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
        const std::int64_t start = now - kDays * kDayMs;
        std::vector<wxp::marketing::HistoryWrite> batch;
        for (std::int64_t i = 0; i < kRows; ++i) {
            wxp::marketing::EventWrite event;
            event.timeMs = start + i * (kDays * kDayMs / kRows);
            wxp::domain::InboxEntry& entry = event.entry;
            entry.id = static_cast<std::uint64_t>(i);
            entry.event = {.kind = wxp::domain::EventKind::Text,
                           .sender = "@u",
                           .name = "好友" + std::to_string(i % 5000),
                           .content = "你好，请问这个多少钱？",
                           .msgId = std::to_string(3'000'000'000'000'000'000ULL + i),
                           .ticket = {}};
            entry.action = wxp::domain::AnswerAction::Reply;
            entry.detail = wxp::domain::AnswerDetail::Sent;
            entry.detailValue = "您好，统一价 99 元";
            entry.status = wxp::domain::EventStatus::Handled;
            event.state = wxp::marketing::AnswerState::Handled;
            batch.emplace_back(std::move(event));
            if (batch.size() == 50'000) {
                if (!db.Apply(batch, run)) std::abort();
                batch.clear();
            }
        }
        return path;
    }();
    return file;
}

fs::path FreshCopy() {
    const fs::path copy = Dir() / std::string(wxp::marketing::kHistoryFileName);
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(copy.string() + suffix);
    fs::copy_file(SeededHistory(), copy);
    return copy;
}

// The caller's time is what is timed; the writer's time to open and purge is the counter.
void BM_HistoryOpenWithPurge(benchmark::State& bench) {
    double writerMs = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        const fs::path file = FreshCopy();
        wxp::marketing::History history(wxp::SystemClock());
        bench.ResumeTiming();
        const auto start = Steady::now();
        history.Open(file, kKeepDays);
        bench.PauseTiming();
        history.Flush();
        writerMs += MsSince(start);
        history.Close();
        bench.ResumeTiming();
    }
    bench.counters["writer_ms"] = benchmark::Counter(writerMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HistoryOpenWithPurge)->Unit(benchmark::kMicrosecond)->Iterations(3);

// The caller's time to ask for the CSV file; the writer's time until it is written.
void BM_HistoryExport(benchmark::State& bench) {
    const fs::path file = FreshCopy();
    wxp::marketing::History history(wxp::SystemClock());
    history.Open(file, 0);
    history.Flush();
    double writerMs = 0;
    for (auto _ : bench) {
        std::promise<bool> written;
        const auto start = Steady::now();
        history.WhenCommitted([&](const fs::path* kept) {
            const auto records = kept ? wxp::marketing::ReadHistoryFile(*kept) : std::nullopt;
            written.set_value(records && wxp::views::WriteHistoryCsv(
                                             Dir() / "export.csv", wxp::views::LinesOf(*records)));
        });
        bench.PauseTiming();
        if (!written.get_future().get()) bench.SkipWithError("not written");
        writerMs += MsSince(start);
        bench.ResumeTiming();
    }
    bench.counters["writer_ms"] = benchmark::Counter(writerMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HistoryExport)->Unit(benchmark::kMicrosecond)->Iterations(3);

// One sync's burst as the answering engine meets it: 100,000 friends' texts logged in one
// append, then each asked after (was its MsgId answered before?) and finished in turn. The
// whole time until the last is handled and committed.
void BM_HistoryBurst(benchmark::State& bench) {
    constexpr std::size_t kBurst = 100'000;
    std::vector<wxp::domain::InboxEntry> entries(kBurst);
    for (std::size_t i = 0; i < kBurst; ++i) {
        entries[i].id = i;
        entries[i].event.name = "林小雨";
        entries[i].event.content = "在吗？第" + std::to_string(i);
        entries[i].event.msgId = std::to_string(4'000'000'000'000'000'000ULL + i);
        entries[i].event.sender = "@friend";
    }
    for (auto _ : bench) {
        bench.PauseTiming();
        const fs::path file = FreshCopy();
        wxp::marketing::History history(wxp::SystemClock());
        history.Open(file, 0);
        history.Flush();
        bench.ResumeTiming();
        history.OnAppended(entries);
        std::size_t answered = 0;
        for (wxp::domain::InboxEntry entry : entries) {
            if (history.WasAnswered(entry.event.msgId)) ++answered;
            entry.status = wxp::domain::EventStatus::Handled;
            history.OnChanged(wxp::domain::InboxChange::Handled, entry);
        }
        history.Flush();
        bench.PauseTiming();
        if (answered != 0) bench.SkipWithError("a new message counted as answered");
        history.Close();
        bench.ResumeTiming();
    }
}
BENCHMARK(BM_HistoryBurst)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace
