#include "marketing/history.h"

#include "marketing/history_export.h"
#include "state/table_model.h"

namespace wxp::marketing {

namespace {

constexpr std::string_view kHandledStatus = "已处理";
constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;

}  // namespace

History::History(const state::TableModel& eventLog, Clock& clock,
                 std::function<void(std::string_view)> problem)
    : eventLog_(eventLog), clock_(clock), problem_(std::move(problem)) {}

History::~History() {
    Close();
}

std::int64_t History::NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.Now().time_since_epoch())
        .count();
}

void History::Open(const std::filesystem::path& file, int keepDays) {
    Close();
    std::lock_guard lock(mutex_);
    file_ = file;
    open_ = true;
    closing_ = false;
    const std::uint64_t openCount = ++queuedCount_;
    writer_ = std::thread(
        [this, now = NowMs(), keepDays, openCount] { WriterLoop(now, keepDays, openCount); });
}

void History::Close() {
    {
        std::lock_guard lock(mutex_);
        if (!open_) return;
        closing_ = true;
    }
    queued_.notify_all();
    writer_.join();
    std::lock_guard lock(mutex_);
    open_ = false;
}

bool History::OpenOnWriter(std::int64_t nowMs, int keepDays) {
    std::optional<std::int64_t> run;
    bool ok = db_.OpenForWriting(file_);
    if (ok && keepDays > 0) ok = db_.Purge(nowMs - keepDays * kDayMs);
    if (ok) run = db_.BeginRun(nowMs);
    if (!run) {
        if (problem_) problem_("历史记录无法打开：" + file_.string() + "\r\n");
        db_ = HistoryDb();
        return false;
    }
    run_ = *run;
    return true;
}

void History::WriterLoop(std::int64_t nowMs, int keepDays, std::uint64_t openCount) {
    const bool opened = OpenOnWriter(nowMs, keepDays);
    bool reported = false;
    std::unique_lock lock(mutex_);
    committedCount_ = openCount;
    committed_.notify_all();
    for (;;) {
        queued_.wait(lock, [&] { return !queue_.empty() || !exports_.empty() || closing_; });
        if (queue_.empty() && exports_.empty()) break;  // closing, and everything is written
        std::vector<HistoryWrite> batch;
        batch.swap(queue_);
        std::vector<Export> exports;
        exports.swap(exports_);
        const std::uint64_t upTo = queuedCount_;
        lock.unlock();
        // Whatever gathered while the last commit ran goes in one transaction.
        if (opened && !batch.empty() && !db_.Apply(batch, run_) && !reported && problem_) {
            reported = true;
            problem_("历史记录无法写入：" + db_.LastError() + "\r\n");
        }
        // After the commit, so that an export holds everything recorded before it was asked.
        for (Export& job : exports) {
            const auto records = ReadHistoryFile(file_);
            job.done(records && WriteHistoryCsv(job.csv, *records));
        }
        lock.lock();
        committedCount_ = upTo;
        committed_.notify_all();
    }
    committedCount_ = queuedCount_;
    committed_.notify_all();
    lock.unlock();
    db_ = HistoryDb();
}

void History::Enqueue(HistoryWrite write, bool waitForCommit) {
    std::unique_lock lock(mutex_);
    if (!open_ || closing_) return;
    queue_.push_back(std::move(write));
    const std::uint64_t mine = ++queuedCount_;
    queued_.notify_one();
    if (waitForCommit) committed_.wait(lock, [&] { return committedCount_ >= mine; });
}

void History::Flush() {
    std::unique_lock lock(mutex_);
    const std::uint64_t upTo = queuedCount_;
    committed_.wait(lock, [&] { return !open_ || committedCount_ >= upTo; });
}

void History::ExportCsv(std::filesystem::path csv, std::function<void(bool written)> done) {
    {
        std::lock_guard lock(mutex_);
        if (open_ && !closing_) {
            exports_.push_back({std::move(csv), std::move(done)});
            queued_.notify_one();
            return;
        }
    }
    done(false);
}

void History::RecordSend(ContentTable list, std::string_view targetName, std::string_view content,
                         std::string_view outcomeName, std::chrono::system_clock::time_point time) {
    SendWrite send;
    send.timeMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    send.list = list;
    send.target = targetName;
    send.content = content;
    send.outcome = outcomeName;
    Enqueue(std::move(send), false);
}

void History::OnBroadcastSend(const BroadcastSend& send) {
    RecordSend(send.list == BroadcastList::Group ? ContentTable::Group : ContentTable::Friend,
               send.targetName, send.content, wechat::OutcomeName(send.result.outcome), send.when);
}

void History::WriteRow(std::size_t row, bool waitForCommit) {
    EventWrite write;
    write.row = row;
    write.timeMs = NowMs();
    write.cells = state::EventLogRow::FromCells(eventLog_.Row(row));
    Enqueue(std::move(write), waitForCommit);
}

void History::RowsAppended(const state::TableModel& list, std::size_t first, std::size_t count) {
    if (&list != &eventLog_) return;
    for (std::size_t row = first; row < first + count; ++row) WriteRow(row, false);
}

void History::CellChanged(const state::TableModel& list, std::size_t row, std::size_t column) {
    if (&list != &eventLog_) return;
    const bool handled =
        column == state::EventLogRow::kStatus && list.Cell(row, column) == kHandledStatus;
    WriteRow(row, handled);
}

void History::ListCleared(const state::TableModel& list) {
    if (&list != &eventLog_) return;
    Enqueue(NewRun{NowMs()}, false);
}

}  // namespace wxp::marketing
