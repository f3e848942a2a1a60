#include "marketing/history.h"

#include <algorithm>

namespace wxp::marketing {

namespace {

constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;

}  // namespace

History::History(Clock& clock, const domain::Notices* notices) : clock_(clock), notices_(notices) {}

void History::Say(const domain::Notice& notice) const {
    if (notices_ != nullptr) notices_->Publish(notice);
}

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
    {
        std::lock_guard read(readMutex_);
        readFile_ = file;
        reader_.reset();
    }
    open_ = true;
    closing_ = false;
    available_ = false;
    answered_.Clear();
    const std::uint64_t openCount = ++queuedCount_;
    openCount_ = openCount;
    writer_.emplace("history", [this](std::stop_token) { CommitRound(); });
    writer_->Post([this, now = NowMs(), keepDays, openCount] {
        opened_ = OpenOnWriter(now, keepDays);
        reported_ = false;
        std::lock_guard committed(mutex_);
        committedCount_ = openCount;
        available_ = opened_;
        committed_.notify_all();
    });
}

void History::Close() {
    {
        std::lock_guard lock(mutex_);
        if (!open_) return;
        // Nothing is queued from now on, so the rounds asked for so far commit everything.
        closing_ = true;
        writer_->Post([this] { db_ = HistoryDb(); });
    }
    writer_->Finish();
    writer_.reset();
    std::lock_guard lock(mutex_);
    committedCount_ = queuedCount_;
    committed_.notify_all();
    open_ = false;
    available_ = false;
}

bool History::OpenOnWriter(std::int64_t nowMs, int keepDays) {
    std::optional<std::int64_t> run;
    bool ok = db_.OpenForWriting(file_);
    if (ok && keepDays > 0) ok = db_.Purge(nowMs - keepDays * kDayMs);
    if (ok) run = db_.BeginRun(nowMs);
    // Every message the file still keeps as answered, read once: from then on the answered
    // ones are known in memory.
    std::vector<std::uint64_t> answered;
    // Sends whose request was on its way when the last run ended: nobody knows how they ended.
    if (run && !db_.SettleLeftPending()) run.reset();
    if (run && !db_.ForEachHandledMsgId(
                   [&](std::string_view msgId) { answered.push_back(AnsweredIds::Hash(msgId)); }))
        run.reset();
    if (!run) {
        Say(domain::notice::HistoryUnopenable{file_.string()});
        db_ = HistoryDb();
        return false;
    }
    run_ = *run;
    answered_.SetKept(std::move(answered));
    return true;
}

void History::CommitRound() {
    std::vector<HistoryWrite> batch;
    std::vector<CommittedJob> jobs;
    std::uint64_t upTo = 0;
    std::uint64_t from = 0;
    {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
        jobs.swap(jobs_);
        upTo = queuedCount_;
        from = committedCount_ + 1;
    }
    // Whatever gathered while the last commit ran goes in one transaction.
    const bool failed = opened_ && !batch.empty() && !db_.Apply(batch, run_);
    if (failed && !reported_) {
        reported_ = true;
        Say(domain::notice::HistoryWriteFailed{db_.LastError()});
    }
    // After the commit, so that an export holds everything recorded before it was asked.
    for (CommittedJob& job : jobs) job(opened_ ? &file_ : nullptr);
    std::lock_guard lock(mutex_);
    if (failed) {
        failedRounds_.emplace_back(from, upTo);
        if (failedRounds_.size() > 16) failedRounds_.pop_front();
    }
    committedCount_ = upTo;
    committed_.notify_all();
}

bool History::Enqueue(HistoryWrite write, bool waitForCommit) {
    std::unique_lock lock(mutex_);
    if (!open_ || closing_) return true;
    queue_.push_back(std::move(write));
    const std::uint64_t mine = ++queuedCount_;
    writer_->Wake();
    if (!waitForCommit) return true;
    committed_.wait(lock, [&] { return committedCount_ >= mine; });
    // Without a file (it could not be opened) nothing is kept, and nothing could be.
    if (!available_) return true;
    return std::none_of(failedRounds_.begin(), failedRounds_.end(), [&](const auto& round) {
        return round.first <= mine && mine <= round.second;
    });
}

void History::Flush() {
    std::unique_lock lock(mutex_);
    const std::uint64_t upTo = queuedCount_;
    committed_.wait(lock, [&] { return !open_ || committedCount_ >= upTo; });
}

void History::WhenCommitted(CommittedJob job) {
    {
        std::lock_guard lock(mutex_);
        if (open_ && !closing_) {
            jobs_.push_back(std::move(job));
            writer_->Wake();
            return;
        }
    }
    job(nullptr);
}

void History::RecordSend(domain::BroadcastList list, std::string_view targetName,
                         std::string_view content, std::string_view outcomeName,
                         std::chrono::system_clock::time_point time) {
    SendWrite send;
    send.timeMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    send.list = list;
    send.target = targetName;
    send.content = content;
    send.outcome = outcomeName;
    Enqueue(std::move(send), false);
}

namespace {

SendWrite SendWriteOf(const BroadcastSend& send, std::string_view outcome) {
    SendWrite write;
    write.timeMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(send.when.time_since_epoch()).count();
    write.list = send.list;
    write.target = send.targetName;
    write.content = send.content;
    write.outcome = outcome;
    write.clientMsgId = send.clientMsgId;
    return write;
}

}  // namespace

void History::OnBroadcastSend(const BroadcastSend& send) {
    Enqueue(SendWriteOf(send, send.result.Unknown() ? std::string_view("unknown")
                                                    : wechat::OutcomeName(send.result.outcome)),
            false);
}

bool History::KeepBroadcastIntent(const BroadcastSend& send) {
    return Enqueue(SendWriteOf(send, "pending"), true);
}

bool History::KeepAnswerIntent(const domain::InboxEntry& entry) {
    return WriteEntry(entry, AnswerState::Sending, true);
}

bool History::WriteEntry(const domain::InboxEntry& entry, AnswerState state, bool waitForCommit) {
    EventWrite write;
    write.timeMs = NowMs();
    write.entry = entry;
    write.state = state;
    return Enqueue(std::move(write), waitForCommit);
}

void History::OnAppended(const std::vector<domain::InboxEntry>& entries) {
    for (const domain::InboxEntry& entry : entries) {
        // A carried entry's record is there already, and stays cut short until it is answered.
        if (entry.carriedFrom == 0) WriteEntry(entry, AnswerState::Open, false);
    }
}

void History::OnChanged(domain::InboxChange change, const domain::InboxEntry& entry) {
    switch (change) {
        case domain::InboxChange::Taken:
            return;
        case domain::InboxChange::Updated:
            // A reply the service took is final at once: committed before anything else is
            // done for the entry, so that a kill from now on never has it answered again.
            if (entry.detail == domain::AnswerDetail::Sent ||
                entry.detail == domain::AnswerDetail::MaybeSent) {
                if (!entry.event.msgId.empty()) answered_.Add(entry.event.msgId);
                WriteEntry(entry, AnswerState::Handled,
                           entry.action == domain::AnswerAction::Reply);
                return;
            }
            // An answer on its way stays so on file until it is settled.
            if (!entry.clientMsgId.empty()) {
                WriteEntry(entry, AnswerState::Sending, false);
                return;
            }
            [[fallthrough]];
        case domain::InboxChange::PutBack:
            // A carried entry stays cut short on file until it is answered.
            WriteEntry(entry, entry.carriedFrom != 0 ? AnswerState::CutShort : AnswerState::Open,
                       false);
            return;
        case domain::InboxChange::Handled:
            // An answer that got no reply after it went out, and then none that said it was
            // taken: sent again, with the same id, after the next start.
            if (entry.maybeSent && entry.detail == domain::AnswerDetail::Unreachable) {
                WriteEntry(entry, AnswerState::Sending, true);
                return;
            }
            // Known as answered from now on. An entry the engine acted on (a reply, an
            // invitation, an accepted request...) returns once it is committed, so that no
            // front end shows it handled while a kill could still lose it and have it answered
            // again after a restart; one it left alone (no flow matched) costs a burst no wait.
            if (!entry.event.msgId.empty()) answered_.Add(entry.event.msgId);
            WriteEntry(entry, AnswerState::Handled, entry.action != domain::AnswerAction::None);
            return;
        case domain::InboxChange::CutShort:
            // A send on the wire when the stop came may have been taken: sent again after the
            // start with its id, and shown as maybe sent. Not waited for one by one: a stop cuts
            // short every waiting entry at once (a hundred thousand after a large sync), and a
            // commit each would outlast the stop's second. They go in the writer's next rounds,
            // which the close commits.
            WriteEntry(entry, entry.maybeSent ? AnswerState::Sending : AnswerState::CutShort,
                       false);
            return;
    }
}

HistoryDb* History::ReaderLocked() {
    if (readFile_.empty()) return nullptr;
    if (!reader_) {
        HistoryDb db;
        if (!db.OpenForReading(readFile_)) return nullptr;
        reader_.emplace(std::move(db));
    }
    return &*reader_;
}

bool History::WasAnswered(std::string_view msgId) {
    if (msgId.empty()) return false;
    {
        std::unique_lock lock(mutex_);
        committed_.wait(lock, [&] { return !open_ || committedCount_ >= openCount_; });
        if (!available_) return false;
    }
    return answered_.Contains(msgId);
}

std::vector<domain::InboxEntry> History::CutShortEntries() {
    Flush();
    std::optional<std::vector<CutShortEvent>> events;
    {
        std::lock_guard lock(readMutex_);
        if (HistoryDb* db = ReaderLocked()) events = db->ReadCutShort();
    }
    std::vector<domain::InboxEntry> entries;
    if (!events) return entries;
    for (CutShortEvent& e : *events) {
        // Only kinds this program knows; a record of another make is left as it is.
        if (!e.kind) continue;
        domain::InboxEntry entry;
        entry.carriedFrom = e.id;
        entry.event.kind = *e.kind;
        entry.event.name = std::move(e.name);
        if (entry.event.kind == domain::EventKind::Text) entry.event.content = std::move(e.content);
        entry.event.msgId = std::move(e.msgId);
        entry.event.sender = std::move(e.sender);
        entry.event.ticket = std::move(e.ticket);
        entry.clientMsgId = std::move(e.clientMsgId);
        entry.maybeSent = e.maybeSent;
        entries.push_back(std::move(entry));
    }
    return entries;
}

void History::Abandon(const std::vector<domain::InboxEntry>& entries) {
    for (const domain::InboxEntry& entry : entries) WriteEntry(entry, AnswerState::Open, false);
}

}  // namespace wxp::marketing
