#include "program/command_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace wxp::program {

namespace {

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// Starts the program in a process group of its own, so a kill reaches whatever it started
// (a script's mail client), with the signal handling a fresh program expects: the headless
// front end blocks SIGINT and SIGTERM in every thread, and a child would inherit that mask.
int Spawn(const std::vector<std::string>& argv, pid_t& pid) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    // Sockets and files of the program that lack close-on-exec stay with the program.
    posix_spawn_file_actions_addclosefrom_np(&files, 3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGQUIT})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    const int error = posix_spawnp(&pid, args[0], &files, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
    return error;
}

void KillAndReap(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

bool Reaped(pid_t pid) {
    return ::waitpid(pid, nullptr, WNOHANG) == pid;
}

}  // namespace

CommandRunner::CommandRunner(std::chrono::milliseconds limit,
                             std::function<void(const std::string&, const std::string&)> failed)
    : limit_(limit), failed_(std::move(failed)), stopFd_(::eventfd(0, EFD_CLOEXEC)) {}

CommandRunner::~CommandRunner() {
    if (stopFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(stopFd_, &one, sizeof one);
    }
    std::list<Watcher> watchers;
    {
        std::lock_guard lock(mutex_);
        watchers.swap(watchers_);
    }
    // Joined outside the lock, which a watcher takes as it ends.
    watchers.clear();
    if (stopFd_ >= 0) ::close(stopFd_);
}

std::size_t CommandRunner::Running() const {
    std::lock_guard lock(mutex_);
    std::size_t running = 0;
    for (const Watcher& watcher : watchers_)
        if (!watcher.done) ++running;
    return running;
}

void CommandRunner::Run(std::vector<std::string> argv) {
    if (argv.empty() || argv.front().empty()) return;
    std::lock_guard lock(mutex_);
    // Watchers that are through are joined here, so the list does not grow over a long run.
    for (auto it = watchers_.begin(); it != watchers_.end();) {
        if (!it->done) {
            ++it;
            continue;
        }
        it = watchers_.erase(it);
    }
    Watcher& watcher = watchers_.emplace_back();
    watcher.thread.emplace("command-watch", [this, argv = std::move(argv),
                                             &watcher](std::stop_token) { Watch(argv, watcher); });
    watcher.thread->Wake();
}

void CommandRunner::Watch(const std::vector<std::string>& argv, Watcher& watcher) {
    pid_t pid = -1;
    if (const int error = Spawn(argv, pid); error != 0) {
        if (failed_) failed_(argv.front(), std::strerror(error));
    } else {
        const auto deadline = std::chrono::steady_clock::now() + limit_;
        const int pidFd = OpenPidFd(pid);
        bool reaped = false;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            // Without a pid descriptor (an old kernel) the watcher looks every 50 ms instead.
            pollfd fds[2] = {{stopFd_, POLLIN, 0}, {pidFd, POLLIN, 0}};
            const int wait = pidFd >= 0 ? static_cast<int>(left.count())
                                        : static_cast<int>(std::min<long>(left.count(), 50));
            const int ready = ::poll(fds, pidFd >= 0 ? 2 : 1, wait);
            if (ready < 0 && errno != EINTR) break;
            if (fds[0].revents != 0) break;
            if (Reaped(pid)) {
                reaped = true;
                break;
            }
        }
        if (!reaped) KillAndReap(pid);
        if (pidFd >= 0) ::close(pidFd);
    }
    std::lock_guard lock(mutex_);
    watcher.done = true;
}

}  // namespace wxp::program
