/*
 * Accepts connections on the metrics listening socket and gathers each request head on one thread
 * before handing the socket on. Impl runs a poll loop over an eventfd used to wake it on stop, the
 * listening socket and every waiting connection. ReadFrom reads readable sockets into their
 * buffers, AcceptAll takes new ones, and expired ones are closed with a 408. Waiting connections
 * live in a deque in accept order, so its front is the oldest. The count of handed-on sockets is
 * shared with Release, and together with the deque it makes the open total checked against the
 * limit. Start must come before anything is served, and Stop may run more than once.
 */
#include "program/connection_gate.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <optional>
#include <vector>

#include "data/worker_thread.h"

namespace wxp::program {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The blank line that ends a head; its four bytes are the slack ReadFrom allows past headBytes.
constexpr std::string_view kHeadEnd = "\r\n\r\n";

// One accepted connection still collecting its head: the bytes read so far, and the moment,
// headTime after accept, at which it is closed with a 408.
struct Waiting {
    int socket = -1;
    SteadyClock::time_point deadline;
    std::string bytes;
};

// A short answer for a client that is being let go, sent only if the socket takes it at once.
void SendFarewell(int socket, std::string_view status) {
    // MSG_DONTWAIT keeps a full send buffer from blocking the gate thread, and MSG_NOSIGNAL turns
    // a closed peer into an error rather than SIGPIPE; the result is ignored because the socket is
    // closed right after.
    const std::string reply =
        "HTTP/1.1 " + std::string(status) + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    (void)::send(socket, reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

// Clears the O_NONBLOCK that accept4 set, so the receiver gets the blocking socket the header
// promises; false if either fcntl fails.
bool SetBlocking(int socket) {
    const int flags = ::fcntl(socket, F_GETFL);
    return flags >= 0 && ::fcntl(socket, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

struct ConnectionGate::Impl {
    Impl(int listen, GateLimits l, Dispatch d)
        : listenSocket(listen), limits(l), dispatch(std::move(d)) {}

    // Stops first, so the thread no longer touches the deque or the descriptors while they are
    // torn down.
    ~Impl() { Stop(); }

    bool Start() {
        // Accepting goes on until none is left, which needs a listening socket that says so.
        const int flags = ::fcntl(listenSocket, F_GETFL);
        if (flags < 0 || ::fcntl(listenSocket, F_SETFL, flags | O_NONBLOCK) != 0) return false;
        // Run's stop callback writes to this eventfd, which makes poll return at once.
        wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake < 0) return false;
        thread.emplace("metrics-gate", [this](std::stop_token stop) { Run(stop); });
        thread->Wake();
        return true;
    }

    // Joining comes before closing: the thread must have left poll and ReadFrom before their
    // sockets go. Each step tolerates repeating, so Stop followed by the destructor does nothing
    // the second time.
    void Stop() {
        thread.reset();  // stops and joins
        for (Waiting& w : waiting) ::close(w.socket);
        waiting.clear();
        if (wake >= 0) ::close(wake);
        wake = -1;
    }

    // Waiting holds connections still reading their head, and handedOn counts those dispatched and
    // not yet released.
    std::size_t Open() const { return waiting.size() + handedOn.load(); }

    // Erasing shifts every later index down by one, which is why callers either walk backwards or
    // look sockets up again.
    void Close(std::size_t index, std::string_view farewell = {}) {
        if (!farewell.empty()) SendFarewell(waiting[index].socket, farewell);
        ::close(waiting[index].socket);
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(index));
    }

    void AcceptAll() {
        for (;;) {
            const int socket =
                ::accept4(listenSocket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (socket < 0) return;  // EAGAIN: none left; anything else: try at the next wake
            // A new client gets its chance before the longest-waiting one: a probe sends its
            // request at once, an idle connection has had its time.
            if (Open() >= limits.openConnections && !waiting.empty())
                Close(0, "503 Service Unavailable");
            // Still being at the limit means every open connection has been handed on, so the new
            // one is refused. Example: with a limit of 256, 250 handed on and 6 waiting, the
            // oldest waiting one is closed, Open falls to 255 and the new socket is kept.
            if (Open() >= limits.openConnections) {
                SendFarewell(socket, "503 Service Unavailable");
                ::close(socket);
                continue;
            }
            // Appended at the back, so waiting stays in accept order and its front is the one
            // closed first above.
            waiting.push_back({socket, SteadyClock::now() + limits.headTime, {}});
        }
    }

    // Reads what the connection has; true when it is settled (handed on or closed).
    bool ReadFrom(std::size_t index) {
        Waiting& w = waiting[index];
        char buffer[2048];
        for (;;) {
            // Caps reads so the buffer never exceeds headBytes plus the four terminator bytes.
            // Here room is at least five, since a buffer at headBytes has already been closed.
            // Example: headBytes 8192 with 8190 held allows 6 more.
            const std::size_t room = limits.headBytes + kHeadEnd.size() - w.bytes.size();
            const ssize_t n = ::recv(w.socket, buffer, std::min(sizeof buffer, room), 0);
            if (n > 0) {
                // The search starts three bytes back so that a terminator split across two reads
                // is still found: with 10 bytes held, it begins at 7.
                const std::size_t searchFrom =
                    w.bytes.size() >= kHeadEnd.size() ? w.bytes.size() - kHeadEnd.size() + 1 : 0;
                w.bytes.append(buffer, static_cast<std::size_t>(n));
                const std::size_t end = w.bytes.find(kHeadEnd, searchFrom);
                // A head counts only if its blank line ends within headBytes; one that ends later,
                // or a buffer with none by headBytes, gets a 431.
                if (end != std::string::npos && end + kHeadEnd.size() <= limits.headBytes) {
                    HandOn(index);
                    return true;
                }
                if (w.bytes.size() >= limits.headBytes) {
                    Close(index, "431 Request Header Fields Too Large");
                    return true;
                }
                continue;
            }
            // Nothing more for now: the connection keeps waiting for the next poll.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
            if (n < 0 && errno == EINTR) continue;
            Close(index);  // the client went away, or the connection broke
            return true;
        }
    }

    // The entry leaves waiting before dispatch, so the socket is now the receiver's alone.
    // handedOn rises before dispatch, so the socket counts against the limit while the receiver
    // holds it. A socket that cannot be made blocking is closed and never counted.
    void HandOn(std::size_t index) {
        Waiting w = std::move(waiting[index]);
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(index));
        if (!SetBlocking(w.socket)) {
            ::close(w.socket);
            return;
        }
        ++handedOn;
        dispatch(w.socket, std::move(w.bytes));
    }

    void Run(std::stop_token stop) {
        // The poll below knows nothing of stop tokens; the wake descriptor ends it.
        const std::stop_callback wakeOnStop(stop, [this] {
            const std::uint64_t one = 1;
            (void)!::write(wake, &one, sizeof one);
        });
        std::vector<pollfd> fds;
        while (!stop.stop_requested()) {
            const auto now = SteadyClock::now();
            // Walks backwards, so erasing entry i leaves the unvisited lower indexes in place.
            for (std::size_t i = waiting.size(); i-- > 0;) {
                if (waiting[i].deadline <= now) Close(i, "408 Request Timeout");
            }
            // Poll waits until the nearest deadline, or forever (-1) when nothing waits. Ceil
            // keeps poll from waking just before a deadline: 2.3 ms left gives 3, not 2.
            int timeoutMs = -1;
            for (const Waiting& w : waiting) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(w.deadline - now).count();
                if (timeoutMs < 0 || left < timeoutMs) timeoutMs = static_cast<int>(left);
            }
            fds.clear();
            // Slots 0 and 1 are fixed, so the waiting sockets start at index 2.
            fds.push_back({wake, POLLIN, 0});
            fds.push_back({listenSocket, POLLIN, 0});
            for (const Waiting& w : waiting) fds.push_back({w.socket, POLLIN, 0});
            const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
            if (ready < 0) {
                if (errno == EINTR) continue;
                // Any other poll error ends the thread; the waiting sockets stay until Stop closes
                // them.
                return;
            }
            if (stop.stop_requested()) return;
            // Sockets first, by their place in this round's list: reading may close some.
            std::vector<int> readable;
            // Ready sockets are remembered by descriptor, not by index, and found in waiting again
            // below.
            for (std::size_t i = 2; i < fds.size(); ++i) {
                if (fds[i].revents != 0) readable.push_back(fds[i].fd);
            }
            for (const int socket : readable) {
                for (std::size_t i = 0; i < waiting.size(); ++i) {
                    if (waiting[i].socket == socket) {
                        ReadFrom(i);
                        break;
                    }
                }
            }
            // Accepting comes after reading, so a new socket is not in this round's fds and is
            // first polled in the next round.
            if (fds[1].revents != 0) AcceptAll();
        }
    }

    const int listenSocket;
    const GateLimits limits;
    const Dispatch dispatch;
    int wake = -1;
    // Atomic because Release, called by whoever holds a handed-on socket, may change it while the
    // gate thread reads it in Open.
    std::atomic<std::size_t> handedOn{0};
    std::deque<Waiting> waiting;
    std::optional<WorkerThread> thread;  // from Start to Stop
};

ConnectionGate::ConnectionGate(int listenSocket, GateLimits limits, Dispatch dispatch)
    : impl_(std::make_unique<Impl>(listenSocket, limits, std::move(dispatch))) {}

ConnectionGate::~ConnectionGate() = default;

bool ConnectionGate::Start() {
    return impl_->Start();
}

void ConnectionGate::Stop() {
    impl_->Stop();
}

// Called once per handed-on socket after the receiver closes it, which frees a slot for AcceptAll.
void ConnectionGate::Release() {
    --impl_->handedOn;
}

}  // namespace wxp::program
