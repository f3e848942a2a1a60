#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/clock.h"
#include "data/worker_thread.h"
#include "domain/broadcast_run.h"
#include "domain/inbox.h"
#include "domain/notices.h"
#include "marketing/answered_ids.h"
#include "marketing/broadcast_events.h"
#include "marketing/history_db.h"

namespace wxp::marketing {

// Keeps what the program did beyond its run: every inbox entry as it changes and every
// broadcast send, in history.sqlite. It listens to the inbox, so the engine and the sync side
// know nothing of it. Writes go through a queue to one writer thread, which commits whatever has
// gathered in one transaction; the threads that change the inbox never wait for the disk,
// except that an entry the engine acted on turning handled, or one cut short by a stop, returns
// only once that is committed (attached to the inbox ahead of the views, it has such an entry
// stored before any window or terminal shows it handled). The MsgIds
// answered are kept in memory beside the file (those it holds, read at its opening, and each
// one handled since), so asking whether a message was answered waits for no commit. The writer
// also opens, migrates and purges the file and runs the reads asked for after the commits, so
// no caller waits for a long history.
class History final : public domain::InboxListener, public BroadcastListener {
  public:
    // `notices` (when given) hears once when the file cannot be opened, and once per opening
    // when it cannot be written.
    explicit History(Clock& clock, const domain::Notices* notices = nullptr);
    ~History() override;
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // Starts the writer, which opens (or creates) the file, removes events and sends older than
    // `keepDays` days (0: keeps everything) and begins a run. A long history takes a while to
    // purge, and the caller is usually the window's thread: what is recorded meanwhile waits in
    // the queue. A file that cannot be opened is said once through the notices, and nothing is
    // recorded until the next Open.
    void Open(const std::filesystem::path& file, int keepDays);
    // Commits what is queued, finishes the exports asked for and ends the writer.
    void Close();

    // One broadcast send: the list it belongs to, the target's display name, the content as
    // sent and the outcome by its short name.
    void RecordSend(domain::BroadcastList list, std::string_view targetName,
                    std::string_view content, std::string_view outcomeName,
                    std::chrono::system_clock::time_point time);

    // Returns once the file is open and everything recorded so far is committed (or could not
    // be).
    void Flush();

    // Runs `job` with the file once everything recorded before this call is committed (an
    // export reads it there), on the writer's thread: the caller neither waits for the disk
    // nor needs a Flush. Without the file (not opened, could not be, or closed) `job` gets
    // nothing: on this thread at once when there is no writer.
    using CommittedJob = std::function<void(const std::filesystem::path* file)>;
    void WhenCommitted(CommittedJob job);

    // Every broadcast send, whatever its outcome. A send whose intent was kept settles its row.
    void OnBroadcastSend(const BroadcastSend& send) override;

    // The intents of sends, kept before their requests go out (its ClientMsgId with them):
    // true once committed. False when the file is open but the write did not commit (a full
    // disk): the send must not go. Without a file (never opened, or it could not be) there is
    // nothing to keep them in, and they read as kept.
    // An answer: its entry, kept as on its way, with the sender and the message id.
    bool KeepAnswerIntent(const domain::InboxEntry& entry);
    // A broadcast send, kept as "pending" until OnBroadcastSend settles it; a restart that
    // finds it pending makes it "unknown", which counts as sent.
    bool KeepBroadcastIntent(const BroadcastSend& send);

    void OnAppended(const std::vector<domain::InboxEntry>& entries) override;
    void OnChanged(domain::InboxChange change, const domain::InboxEntry& entry) override;

    // Whether a message with this MsgId was handled, in this run or one the file still keeps.
    // Waits only for the file's opening; false when it could not be opened.
    bool WasAnswered(std::string_view msgId);
    // The entries whose answers a stop cut short, as they arrived, to be put back in the
    // inbox (each names the record it continues); what is queued is committed first.
    std::vector<domain::InboxEntry> CutShortEntries();
    // Those entries are no longer to be answered (their session is gone): they stay as shown.
    void Abandon(const std::vector<domain::InboxEntry>& entries);

  private:
    // Queues the write; with `waitForCommit`, returns once it is committed, and whether it was
    // (true without a file to write to).
    bool Enqueue(HistoryWrite write, bool waitForCommit);
    bool WriteEntry(const domain::InboxEntry& entry, AnswerState state, bool waitForCommit);
    // The reading connection, opened on first use; under readMutex_.
    HistoryDb* ReaderLocked();
    // Opens the file for the writer; false (said through the notices) when it cannot be kept.
    bool OpenOnWriter(std::int64_t nowMs, int keepDays);
    // Commits what has gathered, then runs the jobs asked for; on the writer.
    void CommitRound();
    std::int64_t NowMs() const;

    Clock& clock_;
    void Say(const domain::Notice& notice) const;

    const domain::Notices* const notices_;

    // Set by Open before the writer starts; then the writer thread's alone, as are the rest.
    std::filesystem::path file_;
    HistoryDb db_;
    std::int64_t run_ = 0;
    bool opened_ = false;
    bool reported_ = false;  // a failed write said once per opening

    std::mutex mutex_;
    std::condition_variable committed_;
    bool open_ = false;
    bool closing_ = false;
    std::vector<HistoryWrite> queue_;
    std::vector<CommittedJob> jobs_;
    // The opening of the file counts as one queued write, so Flush waits for it too.
    std::uint64_t queuedCount_ = 0;
    std::uint64_t committedCount_ = 0;
    std::uint64_t openCount_ = 0;  // the count of the opening
    // Queued counts (first, last) of the latest rounds that did not commit; a few are enough,
    // as each waiter looks right after its round.
    std::deque<std::pair<std::uint64_t, std::uint64_t>> failedRounds_;
    bool available_ = false;              // the file opened: answered MsgIds are known
    std::optional<WorkerThread> writer_;  // from Open to Close

    std::mutex readMutex_;
    std::filesystem::path readFile_;
    std::optional<HistoryDb> reader_;

    AnsweredIds answered_;
};

}  // namespace wxp::marketing
