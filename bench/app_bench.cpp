// Event-log scale: memory per row with a million rows, append throughput, and user-name lookups
// in a contact list of 10,000 friends.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "domain/contacts.h"
#include "views/event_log_row.h"
#include "views/window_state.h"

namespace {

using wxp::views::Cells;
using wxp::views::EventLogRow;
using wxp::views::WindowState;

std::string UserName(std::size_t i) {
    // Web user names are "@" and 64 hexadecimal digits.
    static const char* const kHex = "0123456789abcdef";
    std::string name = "@";
    for (int k = 0; k < 64; ++k)
        name += kHex[(i * 2654435761u + static_cast<unsigned>(k) * 40503u) % 16];
    return name;
}

// A text from a friend as the sync side logs it.
Cells NewMessageRow(std::size_t i) {
    return EventLogRow{"张三的小号", "收到消息", "你好，请问这个多少钱一个？", "", "", "未处理",
                       UserName(i),  ""}
        .ToCells();
}

std::size_t HeapInUse() {
    return mallinfo2().uordblks;
}

// Bytes per event-log row with 1,000,000 rows, before and after the engine has written its
// action, detail and status into every row.
void BM_EventLogMemoryPerRow(benchmark::State& state) {
    constexpr std::size_t kRows = 1'000'000;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const std::size_t before = HeapInUse();
        auto model = std::make_unique<wxp::domain::Model>();
        auto window = std::make_unique<WindowState>(*model);
        state.ResumeTiming();
        for (std::size_t i = 0; i < kRows; ++i) window->eventLog.AppendRow(NewMessageRow(i));
        state.PauseTiming();
        const std::size_t logged = HeapInUse();
        for (std::size_t i = 0; i < kRows; ++i) {
            window->eventLog.SetCell(i, EventLogRow::kAction, "发送消息");
            window->eventLog.SetCell(i, EventLogRow::kDetail, "您好，价格是九十九元，包邮！");
            window->eventLog.SetCell(i, EventLogRow::kStatus, "已处理");
        }
        const std::size_t handled = HeapInUse();
        state.counters["bytes_per_row_new"] =
            static_cast<double>(logged - before) / static_cast<double>(kRows);
        state.counters["bytes_per_row_handled"] =
            static_cast<double>(handled - before) / static_cast<double>(kRows);
        state.counters["payload_bytes_per_row"] = [] {
            std::size_t total = 0;
            for (const std::string& cell : NewMessageRow(0)) total += cell.size();
            return static_cast<double>(total);
        }();
        window.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRows));
}
BENCHMARK(BM_EventLogMemoryPerRow)->Unit(benchmark::kMillisecond)->Iterations(1);

// Appends `count` texts from different senders to `inbox` in the sync's batches.
void AppendTexts(wxp::domain::Inbox& inbox, std::size_t count) {
    constexpr std::size_t kBatch = 1000;
    for (std::size_t first = 0; first < count; first += kBatch) {
        std::vector<wxp::domain::ReceivedEvent> batch;
        batch.reserve(kBatch);
        for (std::size_t i = first; i < first + kBatch; ++i)
            batch.push_back({.kind = wxp::domain::EventKind::Text,
                             .sender = UserName(i),
                             .name = "张三的小号",
                             .content = "你好，请问这个多少钱一个？",
                             .msgId = std::to_string(4120098765432101234ULL + i),
                             .ticket = {}});
        inbox.Append(std::move(batch));
    }
}

// The inbox alone (no view attached) with 1,000,000 events waiting: bytes per event.
void BM_InboxAloneMemoryPerEvent(benchmark::State& state) {
    constexpr std::size_t kEvents = 1'000'000;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const std::size_t before = HeapInUse();
        auto inbox = std::make_unique<wxp::domain::Inbox>();
        state.ResumeTiming();
        AppendTexts(*inbox, kEvents);
        state.PauseTiming();
        malloc_trim(0);
        state.counters["bytes_per_event_waiting"] =
            static_cast<double>(HeapInUse() - before) / static_cast<double>(kEvents);
        inbox.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InboxAloneMemoryPerEvent)->Unit(benchmark::kMillisecond)->Iterations(1);

// The inbox and its event-log view with 1,000,000 events appended in the sync's batches: bytes
// per event while all of them wait (answering off: the inbox holds every one, the view its
// row), and once the engine has handled them all (the inbox lets go; the rows stay).
void BM_InboxMemoryPerEvent(benchmark::State& state) {
    constexpr std::size_t kEvents = 1'000'000;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const std::size_t before = HeapInUse();
        auto model = std::make_unique<wxp::domain::Model>();
        auto window = std::make_unique<WindowState>(*model);
        state.ResumeTiming();
        AppendTexts(window->inbox, kEvents);
        state.PauseTiming();
        malloc_trim(0);
        const std::size_t waiting = HeapInUse();
        const auto take = [] { return wxp::domain::TakeGate::Take; };
        for (std::size_t i = 0; i < kEvents; ++i) {
            wxp::domain::InboxEntry entry = *window->inbox.Take({}, take);
            entry.action = wxp::domain::AnswerAction::Reply;
            entry.detail = wxp::domain::AnswerDetail::Sent;
            entry.detailValue = "您好，价格是九十九元，包邮！";
            window->inbox.Finish(std::move(entry));
        }
        malloc_trim(0);
        const std::size_t handled = HeapInUse();
        state.counters["bytes_per_event_waiting"] =
            static_cast<double>(waiting - before) / static_cast<double>(kEvents);
        state.counters["bytes_per_event_handled"] =
            static_cast<double>(handled - before) / static_cast<double>(kEvents);
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InboxMemoryPerEvent)->Unit(benchmark::kMillisecond)->Iterations(1);

// Appends with an observer attached, as under the GUI or the headless printer.
void BM_EventLogAppend(benchmark::State& state) {
    wxp::domain::Model model;
    WindowState window{model};
    struct Counting : wxp::views::WindowObserver {
        std::size_t rows = 0;
        void RowsAppended(const wxp::views::TableModel&, std::size_t, std::size_t count) override {
            rows += count;
        }
    } observer;
    window.observers.Attach(observer);
    const Cells row = NewMessageRow(7);
    for (auto _ : state) benchmark::DoNotOptimize(window.eventLog.AppendRow(row));
    state.SetItemsProcessed(state.iterations());
    window.observers.Detach(observer);
}
BENCHMARK(BM_EventLogAppend);

void BM_FindFriendByUserName(benchmark::State& state) {
    wxp::domain::Model windowModel;
    WindowState window{windowModel};
    std::vector<wxp::domain::Contact> friends;
    for (std::size_t i = 0; i < 10'000; ++i)
        friends.push_back({.userName = UserName(i), .name = "好友" + std::to_string(i)});
    window.model.friends.Add(std::move(friends));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(window.model.friends.IndexOf(UserName(i % 10'000)));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindFriendByUserName);

}  // namespace
