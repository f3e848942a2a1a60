// Many accounts on one machine: N headless programs, each with its own data directory and its
// own account of the simulated service, all signed in and idle. Samples the CPU time and
// resident set of every program for a while and prints them per program and in total.
//
// The service runs in this process as one instance per account, each on a loopback port of its
// own with a small thread pool. Every program is started with `--headless --data-dir DIR`,
// signed in through the service's phone, and left alone; at the end every program gets
// SIGTERM, then SIGKILL after a deadline, and the services stop.
//
//   wxp_bench_many_accounts [--accounts N] [--seconds S] [--program PATH] [--friends N]
//                           [--groups N] [--hold-ms MS] [--keep-dirs]
//
// Goal: 200 programs in <= 1 core in total and <= 25 MB resident each.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/broken_pipes.h"
#include "sim/service.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// Far more than signing in takes even for hundreds of programs on one processor; a program not
// signed in by then has failed.
constexpr auto kSignInDeadline = 300s;
constexpr auto kStopDeadline = 10s;
constexpr int kLoginsAtOnce = 8;
// Each account holds at most a sync check, a kept web-host connection and the login host's
// connections at once.
constexpr int kServiceThreads = 6;

struct Args {
    int accounts = 200;
    int seconds = 60;
    int friends = 500;
    int groups = 30;
    int holdMs = 25000;
    bool keepDirs = false;
    std::string program;
};

std::atomic<bool> g_interrupted{false};

extern "C" void OnInterrupt(int) {
    g_interrupted = true;
}

bool ParseArgs(int argc, char** argv, Args& args) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--keep-dirs") {
            args.keepDirs = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (name == "--program") {
            args.program = value;
            continue;
        }
        const int number = std::atoi(value.c_str());
        if (name == "--accounts")
            args.accounts = number;
        else if (name == "--seconds")
            args.seconds = number;
        else if (name == "--friends")
            args.friends = number;
        else if (name == "--groups")
            args.groups = number;
        else if (name == "--hold-ms")
            args.holdMs = number;
        else
            return false;
    }
    // Bounded: a mistyped count must not start thousands of processes.
    return args.accounts >= 1 && args.accounts <= 1000 && args.seconds >= 1 &&
           args.seconds <= 3600 && args.friends >= 0 && args.groups >= 0 && args.holdMs >= 0;
}

// The program built beside this benchmark: build/bench/.. -> build/src/wxpilot.
std::string DefaultProgram() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : (self.parent_path().parent_path() / "src" / "wxpilot").string();
}

struct Sample {
    double cpuSeconds = 0;  // of every thread now running
    double rssMb = 0;
    bool alive = false;
};

// CPU time in nanoseconds rather than the 10 ms ticks of /proc/<pid>/stat: an idle program
// uses a few milliseconds a minute. A thread that ends takes its time with it, which an idle
// program's threads (all started at the login) do not do.
double ThreadsCpuSeconds(const std::string& proc) {
    double seconds = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator(proc + "/task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        unsigned long long runNs = 0;
        if (schedstat >> runNs) seconds += double(runNs) / 1e9;
    }
    return seconds;
}

Sample ReadSample(pid_t pid) {
    Sample sample;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream status(proc + "/status");
    bool zombie = true;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("State:", 0) == 0) zombie = line.find_first_of("ZX", 6) != std::string::npos;
        if (line.rfind("VmRSS:", 0) == 0)
            sample.rssMb = std::strtod(line.c_str() + 6, nullptr) / 1024;
    }
    if (zombie) return sample;
    sample.cpuSeconds = ThreadsCpuSeconds(proc);
    sample.alive = true;
    return sample;
}

struct Account {
    std::unique_ptr<wxp::sim::Service> service;
    fs::path dir;
    pid_t pid = -1;
    std::string confirmedUuid;  // the QR code confirmed for a login still loading
    bool signedIn = false;
    Sample first;
    Sample last;
    double peakRssMb = 0;
};

bool PrepareAccount(Account& account, const Args& args, const fs::path& root, int index) {
    wxp::sim::ServiceOptions options;
    options.account = wxp::sim::GenerateAccount(args.friends, args.groups, index + 1);
    options.loginPollHold = 25s;
    options.syncCheckHold = std::chrono::milliseconds(args.holdMs);
    options.threads = kServiceThreads;
    account.service = std::make_unique<wxp::sim::Service>(options);
    if (!account.service->Start()) return false;
    account.dir = root / ("account" + std::to_string(index));
    fs::create_directories(account.dir);
    const std::string caFile = (account.dir / "ca.pem").string();
    if (!account.service->WriteCaFile(caFile)) return false;
    std::ofstream ini(account.dir / "wxpilot.ini");
    ini << account.service->IniSnippet(caFile);
    return bool(ini);
}

// Only async-signal-safe calls between fork and exec: the benchmark has many threads by now.
pid_t StartProgram(const std::string& program, const fs::path& dir) {
    const std::string dirText = dir.string();
    const std::string logText = (dir / "output.log").string();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // A benchmark that dies leaves no program behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(logText.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    const char* argv[] = {program.c_str(), "--headless", "--data-dir", dirText.c_str(), nullptr};
    execv(program.c_str(), const_cast<char* const*>(argv));
    _exit(127);
}

bool Exited(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

// Scans and confirms the accounts' QR codes, a few at a time: every program runs on the first
// processor, and hundreds of logins loading their contacts at once would starve each other
// past their own time-outs. An account counts as signed in once its program's first sync
// check has arrived (the service holds it, so its answer would come much later); a program
// that asked for a new QR code meanwhile has given up on the confirmed one and is scanned again.
int SignInAll(std::vector<Account>& accounts) {
    const auto deadline = SteadyClock::now() + kSignInDeadline;
    int ready = 0;
    int loading = 0;
    const int wanted = static_cast<int>(accounts.size());
    while (ready < wanted && SteadyClock::now() < deadline && !g_interrupted) {
        for (Account& account : accounts) {
            if (account.signedIn) continue;
            wxp::sim::Service& service = *account.service;
            const std::string uuid = service.CurrentUuid();
            if (!account.confirmedUuid.empty()) {
                if (!service.RequestsTo("synccheck").empty()) {
                    account.signedIn = true;
                    ++ready;
                    --loading;
                } else if (uuid != account.confirmedUuid) {
                    account.confirmedUuid.clear();
                    --loading;
                }
            } else if (loading < kLoginsAtOnce && !uuid.empty() && service.Scan() &&
                       service.Confirm()) {
                account.confirmedUuid = uuid;
                ++loading;
            }
        }
        std::this_thread::sleep_for(100ms);
    }
    return ready;
}

void StopAll(std::vector<Account>& accounts) {
    for (const Account& account : accounts) {
        if (account.pid > 0) kill(account.pid, SIGTERM);
    }
    const auto deadline = SteadyClock::now() + kStopDeadline;
    int killed = 0;
    for (Account& account : accounts) {
        if (account.pid <= 0) continue;
        bool ended = false;
        while (!(ended = Exited(account.pid)) && SteadyClock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        if (!ended) {
            kill(account.pid, SIGKILL);
            waitpid(account.pid, nullptr, 0);
            ++killed;
        }
        account.pid = -1;
    }
    if (killed > 0)
        std::printf("%d programs did not end within %lld s and were killed\n", killed,
                    static_cast<long long>(kStopDeadline.count()));
    for (Account& account : accounts) account.service.reset();
}

void SampleAll(std::vector<Account>& accounts, int seconds) {
    for (Account& account : accounts) {
        account.first = account.last = ReadSample(account.pid);
        account.peakRssMb = account.first.rssMb;
    }
    const auto start = SteadyClock::now();
    const auto end = start + std::chrono::seconds(seconds);
    while (SteadyClock::now() < end && !g_interrupted) {
        std::this_thread::sleep_for(std::min<SteadyClock::duration>(1s, end - SteadyClock::now()));
        for (Account& account : accounts) {
            const Sample sample = ReadSample(account.pid);
            if (!sample.alive) continue;
            account.last = sample;
            account.peakRssMb = std::max(account.peakRssMb, sample.rssMb);
        }
    }
    const double wall = std::chrono::duration<double>(SteadyClock::now() - start).count();

    double totalCpu = 0;
    double totalRss = 0;
    double maxRss = 0;
    double maxPeak = 0;
    double maxCpu = 0;
    int alive = 0;
    std::printf("%5s %8s %9s %9s %9s %9s\n", "#", "pid", "cpu %", "rss MB", "rss end", "rss peak");
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const Account& a = accounts[i];
        const double cpu = (a.last.cpuSeconds - a.first.cpuSeconds) / wall * 100;
        const bool ended = !ReadSample(a.pid).alive;
        std::printf("%5zu %8d %9.3f %9.1f %9.1f %9.1f%s\n", i, a.pid, cpu, a.first.rssMb,
                    a.last.rssMb, a.peakRssMb, ended ? "  ended" : "");
        alive += !ended;
        totalCpu += cpu;
        totalRss += a.last.rssMb;
        maxRss = std::max(maxRss, a.last.rssMb);
        maxPeak = std::max(maxPeak, a.peakRssMb);
        maxCpu = std::max(maxCpu, cpu);
    }
    const double n = double(accounts.size());
    std::printf(
        "\n%d of %zu programs running over %.1f s\n"
        "cpu: %.2f %% of a core in total, %.3f %% per program on average, %.3f %% at most\n"
        "resident: %.1f MB per program on average, %.1f MB at most at the end, %.1f MB peak, "
        "%.0f MB in total\n",
        alive, accounts.size(), wall, totalCpu, totalCpu / n, maxCpu, totalRss / n, maxRss, maxPeak,
        totalRss);
}

}  // namespace

int main(int argc, char** argv) {
    wxp::IgnoreBrokenPipes();
    Args args;
    if (!ParseArgs(argc, argv, args)) {
        std::fprintf(stderr,
                     "usage: %s [--accounts 1..1000] [--seconds S] [--program PATH] "
                     "[--friends N] [--groups N] [--hold-ms MS] [--keep-dirs]\n",
                     argv[0]);
        return 2;
    }
    // The output usually goes to a file; progress lines must not wait for the end.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (args.program.empty()) args.program = DefaultProgram();
    if (access(args.program.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "no program to run at '%s' (--program PATH)\n", args.program.c_str());
        return 2;
    }
    // Every service keeps sockets and certificates open; the default limit of 1024 files is
    // too low for a few hundred of them.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    char pattern[] = "/tmp/wxp-many-accounts-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    std::vector<Account> accounts(static_cast<std::size_t>(args.accounts));

    int status = 0;
    const auto t0 = SteadyClock::now();
    for (int i = 0; i < args.accounts && status == 0; ++i) {
        if (!PrepareAccount(accounts[i], args, root, i)) {
            std::fprintf(stderr, "the service for account %d did not start\n", i);
            status = 1;
        }
    }
    if (status == 0) {
        std::printf("%d services up after %.1f s\n", args.accounts,
                    std::chrono::duration<double>(SteadyClock::now() - t0).count());
        for (Account& account : accounts) account.pid = StartProgram(args.program, account.dir);
        const int ready = SignInAll(accounts);
        std::printf(
            "%d of %d programs signed in after %.1f s (%d friends, %d groups each, sync checks "
            "held %d ms)\n",
            ready, args.accounts, std::chrono::duration<double>(SteadyClock::now() - t0).count(),
            args.friends, args.groups, args.holdMs);
        if (ready != args.accounts) {
            for (const Account& account : accounts) {
                if (!account.signedIn)
                    std::fprintf(stderr, "not signed in: %s\n", account.dir.c_str());
            }
            status = 1;
        } else {
            // The logins' own work (contacts, the first syncs) settles before the sampling.
            std::this_thread::sleep_for(5s);
            SampleAll(accounts, args.seconds);
        }
    }
    StopAll(accounts);
    if (!args.keepDirs && status == 0) {
        std::error_code error;
        fs::remove_all(root, error);
    } else {
        std::printf("data directories kept in %s\n", root.c_str());
    }
    return status;
}
