/*
 * Runs each worker routine on a thread of its own that is kept until it is joined, and ends all of
 * them together. StartThread chains each new thread behind the Finish latch of the previous thread
 * in its slot, so routines of one kind run one after another, and it joins threads that have
 * already ended on each later start. PumpWait, the stop token and the shutdown hooks all hang off
 * one stop source, so the single request_stop in ShutdownUntil cuts waits short and refuses new
 * starts. ShutdownUntil then runs the hooks once and joins every thread, either without limit
 * (from the destructor) or until a deadline, keeping any thread that had not ended by then.
 */
#include "runtime/workers.h"

#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "data/clock.h"

namespace wxp::runtime {

namespace {

// What `top -H` and a debugger show for each kind (the kernel keeps 15 bytes).
std::string_view SlotName(ThreadSlot slot) {
    // Each name is at most 15 characters, so the kernel keeps it whole; the trailing return covers
    // a value cast from outside the enum.
    switch (slot) {
        case ThreadSlot::Login:
            return "login";
        case ThreadSlot::Sync:
            return "sync";
        case ThreadSlot::AutoReply:
            return "auto-reply";
        case ThreadSlot::GroupBroadcast:
            return "group-broadcast";
        case ThreadSlot::FriendBroadcast:
            return "friend-broadcst";
    }
    return "worker";
}

}  // namespace

// The flag is set under the mutex so a waiter cannot test it and then miss the notification.
void Workers::Finish::Set() {
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    cv.notify_all();
}

bool Workers::Finish::IsDone() {
    std::lock_guard lock(mutex);
    return done;
}

void Workers::Finish::Wait() {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return done; });
}

// Returns the predicate's value on waking, so true means finished even if the deadline passed at
// the same moment.
bool Workers::Finish::WaitUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex);
    return cv.wait_until(lock, deadline, [&] { return done; });
}

Workers::Workers(Clock& clock) : clock_(clock) {}

Workers::~Workers() {
    // No deadline: every thread is joined before the members go away, since each routine's lambda
    // captures `this`.
    ShutdownUntil(nullptr);
}

ThreadId Workers::StartThread(ThreadSlot slot, std::function<void()> routine) {
    const auto index = static_cast<std::size_t>(slot);
    // An out-of-range slot or an empty routine starts nothing and returns 0, the "no thread" id.
    if (index >= kThreadSlotCount || !routine) return 0;

    std::list<Worker> finished;
    ThreadId id = 0;
    {
        std::lock_guard lock(mutex_);
        // Checked under mutex_, which ShutdownUntil also holds while requesting stop and taking
        // workers_, so a new thread either lands in the list it joins or is refused.
        if (shutdown_.stop_requested()) return 0;
        // Threads that have ended are joined here, so a long run keeps no pile of them.
        for (auto it = workers_.begin(); it != workers_.end();) {
            const auto next = std::next(it);
            // IsDone means the routine has returned; the node is moved without copying, and `next`
            // was taken first so the loop's iterator stays valid.
            if (it->finish->IsDone()) finished.splice(finished.end(), workers_, it);
            it = next;
        }

        Worker& worker = workers_.emplace_back();
        std::shared_ptr<Finish> predecessor = slotLatest_[index];
        try {
            worker.thread = std::make_unique<WorkerThread>(
                std::string(SlotName(slot)),
                [this, finish = worker.finish, predecessor,
                 routine = std::move(routine)](std::stop_token) mutable {
                    // The routine's captured state goes on this thread, after the finish is
                    // marked, as a plain thread's would: the owner joins much later.
                    const std::function<void()> run = std::exchange(routine, {});
                    // Moved into a local, so the predecessor's latch is released when the routine
                    // ends rather than when this thread is joined.
                    const std::shared_ptr<Finish> before = std::exchange(predecessor, {});
                    struct MarkFinished {
                        std::shared_ptr<Finish> finish;
                        // Set from a destructor so the latch is marked however the body is left,
                        // including when a stop skips the routine.
                        ~MarkFinished() { finish->Set(); }
                    } markFinished{std::exchange(finish, {})};
                    // Blocks the new thread, not the caller, until the slot's previous thread has
                    // finished.
                    if (before) before->Wait();
                    if (!shutdown_.stop_requested()) run();
                });
            worker.thread->Wake();
        } catch (const std::system_error&) {
            // A Worker whose thread never started would leave a Finish that is never set, and
            // Shutdown would wait on it forever.
            workers_.pop_back();
            return 0;
        }
        slotLatest_[index] = worker.finish;
        id = nextId_++;
        // Ids wrap past the top of uint32 back to 1, skipping 0.
        if (nextId_ == 0) nextId_ = 1;
        slotIds_[index] = id;
    }
    // Joined outside the lock: a routine's captured state is destroyed on its own thread as it
    // ends, and must be free to reach this object.
    finished.clear();
    return id;
}

ThreadId Workers::SlotThreadId(ThreadSlot slot) const {
    const auto index = static_cast<std::size_t>(slot);
    if (index >= kThreadSlotCount) return 0;
    std::lock_guard lock(mutex_);
    return slotIds_[index];
}

bool Workers::IsRunning(ThreadSlot slot) const {
    const auto index = static_cast<std::size_t>(slot);
    if (index >= kThreadSlotCount) return false;
    std::shared_ptr<Finish> latest;
    {
        std::lock_guard lock(mutex_);
        latest = slotLatest_[index];
    }
    // False before the first start of the slot, when no latch is stored yet.
    return latest && !latest->IsDone();
}

bool Workers::PumpWait(std::int64_t amount, WaitUnit unit) {
    std::int64_t perUnit = 1;
    switch (unit) {
        case WaitUnit::Milliseconds:
            perUnit = 1;
            break;
        case WaitUnit::Seconds:
            perUnit = 1000;
            break;
    }
    if (amount < 0) amount = 0;
    // Guards the multiplication: 5 seconds gives 5000 ms, while an amount above max/1000 seconds
    // is clamped to the largest millisecond count instead of overflowing.
    const std::int64_t limit = std::numeric_limits<std::int64_t>::max() / perUnit;
    const std::int64_t ms =
        amount > limit ? std::numeric_limits<std::int64_t>::max() : amount * perUnit;
    return clock_.SleepFor(std::chrono::milliseconds(ms), shutdown_.get_token());
}

bool Workers::ShutdownRequested() const {
    return shutdown_.stop_requested();
}

std::stop_token Workers::ShutdownToken() const {
    return shutdown_.get_token();
}

void Workers::AddShutdownHook(std::function<void()> hook) {
    if (!hook) return;
    {
        std::lock_guard lock(mutex_);
        // Under the lock a hook either lands in hooks_ before ShutdownUntil swaps them out, or
        // sees hooksRun_ and runs below; it is neither lost nor run twice.
        if (!hooksRun_) {
            hooks_.push_back(std::move(hook));
            return;
        }
    }
    // Run outside the lock, so the hook may call back into this object.
    hook();
}

bool Workers::Shutdown(std::chrono::steady_clock::time_point deadline) {
    return ShutdownUntil(&deadline);
}

bool Workers::ShutdownUntil(const std::chrono::steady_clock::time_point* deadline) {
    std::list<Worker> workers;
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard lock(mutex_);
        // Requesting stop again is harmless, so a later Shutdown or the destructor can still join
        // threads left over from an earlier call.
        shutdown_.request_stop();
        workers.splice(workers.end(), workers_);
        if (!hooksRun_) {
            hooksRun_ = true;
            hooks.swap(hooks_);
        }
    }
    // Run outside the lock, after stop and before joining, so a hook can abort the blocking work
    // that keeps a routine from ending.
    for (auto& hook : hooks) hook();

    bool allEnded = true;
    for (auto it = workers.begin(); it != workers.end();) {
        const auto next = std::next(it);
        if (deadline == nullptr) {
            it->finish->Wait();
        } else if (!it->finish->WaitUntil(*deadline)) {
            allEnded = false;
            it = next;
            continue;
        }
        workers.erase(it);  // joins
        it = next;
    }
    if (!workers.empty()) {
        // Kept for a later Shutdown() or the destructor, which joins them whatever it takes.
        std::lock_guard lock(mutex_);
        workers_.splice(workers_.end(), workers);
    }
    return allEnded;
}

}  // namespace wxp::runtime
