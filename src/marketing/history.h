#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "data/clock.h"
#include "marketing/broadcast_events.h"
#include "marketing/history_db.h"
#include "state/window_observer.h"

namespace wxp::state {
class TableModel;
}

namespace wxp::marketing {

// Keeps what the program did beyond its run: every event-log row as it changes and every
// broadcast send, in history.sqlite. It observes the event log, so the engine and the sync side
// know nothing of it. Writes go through a queue to one writer thread, which commits whatever has
// gathered in one transaction; the threads that change the log never wait for the disk, except
// that a row turning "已处理" returns only once that state is committed. The writer also opens
// and purges the file and writes the exports, so no caller waits for a long history. Attached
// before the front ends, it therefore has the row stored before any window or terminal shows it
// handled.
class History final : public state::WindowObserver, public BroadcastListener {
  public:
    // `problem` receives one line when the file cannot be opened or written.
    History(const state::TableModel& eventLog, Clock& clock,
            std::function<void(std::string_view)> problem = {});
    ~History() override;
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // Starts the writer, which opens (or creates) the file, removes events and sends older than
    // `keepDays` days (0: keeps everything) and begins a run. A long history takes a while to
    // purge, and the caller is usually the window's thread: what is recorded meanwhile waits in
    // the queue. A file that cannot be opened is said once through `problem`, and nothing is
    // recorded until the next Open.
    void Open(const std::filesystem::path& file, int keepDays);
    // Commits what is queued, finishes the exports asked for and ends the writer.
    void Close();

    // One broadcast send: the list it belongs to, the target's display name, the content as
    // sent and the outcome in words.
    void RecordSend(ContentTable list, std::string_view targetName, std::string_view content,
                    std::string_view outcomeName, std::chrono::system_clock::time_point time);

    // Returns once the file is open and everything recorded so far is committed (or could not
    // be).
    void Flush();

    // Writes the kept history, with everything recorded before this call, to `csv` as CSV. The
    // writer does it after its pending commits, so the caller neither waits for the disk nor
    // needs a Flush; `done` gets whether the file was written whole, on the writer's thread.
    // Without a writer (not opened, or closed) `done(false)` comes at once on this thread.
    void ExportCsv(std::filesystem::path csv, std::function<void(bool written)> done);

    // Every broadcast send, whatever its outcome.
    void OnBroadcastSend(const BroadcastSend& send) override;

    void RowsAppended(const state::TableModel& list, std::size_t first, std::size_t count) override;
    void CellChanged(const state::TableModel& list, std::size_t row, std::size_t column) override;
    void ListCleared(const state::TableModel& list) override;

  private:
    struct Export {
        std::filesystem::path csv;
        std::function<void(bool)> done;
    };

    // Queues the write; with `waitForCommit`, returns once it is committed.
    void Enqueue(HistoryWrite write, bool waitForCommit);
    void WriteRow(std::size_t row, bool waitForCommit);
    // Opens the file for the writer; false (said through `problem`) when it cannot be kept.
    bool OpenOnWriter(std::int64_t nowMs, int keepDays);
    void WriterLoop(std::int64_t nowMs, int keepDays, std::uint64_t openCount);
    std::int64_t NowMs() const;

    const state::TableModel& eventLog_;
    Clock& clock_;
    const std::function<void(std::string_view)> problem_;

    // Set by Open before the writer starts; then the writer thread's alone, as are db_ and run_.
    std::filesystem::path file_;
    HistoryDb db_;
    std::int64_t run_ = 0;

    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable committed_;
    bool open_ = false;
    bool closing_ = false;
    std::vector<HistoryWrite> queue_;
    std::vector<Export> exports_;
    // The opening of the file counts as one queued write, so Flush waits for it too.
    std::uint64_t queuedCount_ = 0;
    std::uint64_t committedCount_ = 0;
    std::thread writer_;
};

}  // namespace wxp::marketing
