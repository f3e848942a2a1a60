// What a signed-in, idle account costs the machine: CPU per sync check, CPU while the sync loop
// waits on sync checks the service holds for a second, and resident memory with a large
// contact list, before and after idling. The idle phase's CPU per held check stands beside
// what the `curl` tool spends on the identical held request (same address, headers and
// cookies, over one kept connection, as the program sends it) on the same machine, and gives
// the share of a core at the service's usual 25 s holds.
//
// The simulated service runs in a child process (forked before any thread exists), so the
// figures of this process are the client's alone: its CPU time (getrusage RUSAGE_SELF) and
// resident set (VmRSS) hold nothing of the service's threads, keys or account.
//
//   wxp_bench_idle [--friends N] [--groups N] [--checks N] [--idle-seconds N]
//                  [--auto-reply 1] [--metrics 1] [--scrape-seconds N]
//                  [--curl-checks N] [--long-holds N]
//
// --curl-checks: held requests curl makes over its one connection (0: no comparison);
// --long-holds: after the idle phase, the sync loop runs through N sync checks held 25 s each
// and the share of a core is measured rather than derived (0: derived only).
//
// --auto-reply runs the answering engine beside the sync loop while idling; --metrics serves
// /metrics and /healthz on loopback, and --scrape-seconds has the service's process scrape
// both every N seconds over one kept connection, as Prometheus does (0: never).
//
// Goals: <= 1 ms of CPU per sync check, <= 0.1 % of a core idle, <= 30 MB resident and flat.
#include <fcntl.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "data/broken_pipes.h"
#include "data/clock.h"
#include "marketing/answer_setup.h"
#include "marketing/auto_reply_control.h"
#include "program/metrics.h"
#include "program/metrics_server.h"
#include "service_process.h"
#include "wechat/action_support.h"
#include "wechat/request_builder.h"
#include "wechat/sync_loop.h"

namespace {

using namespace std::chrono_literals;
using wxp::bench::StatusMegabytes;
using Seconds = std::chrono::duration<double>;

struct Args {
    int friends = 10000;
    int groups = 500;
    int checks = 300;
    int idleSeconds = 30;
    bool autoReply = false;
    bool metrics = false;
    int scrapeSeconds = 0;
    int curlChecks = 5;
    int longHolds = 0;
};

constexpr int kIdleHoldMs = 1000;
constexpr int kServiceHoldMs = 25000;
// The sync loop's own pause between two sync checks.
constexpr double kLoopPauseSeconds = 0.5;

Args ParseArgs(int argc, char** argv) {
    Args args;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (name == "--friends") args.friends = value;
        if (name == "--groups") args.groups = value;
        if (name == "--checks") args.checks = value;
        if (name == "--idle-seconds") args.idleSeconds = value;
        if (name == "--auto-reply") args.autoReply = value != 0;
        if (name == "--metrics") args.metrics = value != 0;
        if (name == "--scrape-seconds") args.scrapeSeconds = value;
        if (name == "--curl-checks") args.curlChecks = value;
        if (name == "--long-holds") args.longHolds = value;
    }
    return args;
}

// CPU time of the whole process (user + system), in seconds.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Counts the sync checks the service answered.
struct CheckCounter final : wxp::wechat::SessionListener {
    std::atomic<int> answered{0};
    void OnSyncCheck(std::chrono::system_clock::time_point) override { ++answered; }
};

// CPU time (user + system, seconds) of one run of the `curl` tool asking `wire` `requests`
// times over one connection; negative when it could not run or failed.
double CurlCpuSeconds(const wxp::wechat::WireRequest& wire, const std::string& caFile,
                      int requests) {
    std::vector<std::string> args = {"curl",     "--silent", "--fail",    "--http1.1",
                                     "--cacert", caFile,     "--request", wire.method};
    std::size_t at = 0;
    while (at < wire.headers.size()) {
        std::size_t end = wire.headers.find("\r\n", at);
        if (end == std::string::npos) end = wire.headers.size();
        if (end > at) {
            args.push_back("--header");
            args.push_back(wire.headers.substr(at, end - at));
        }
        at = end + 2;
    }
    if (wire.withCookies && !wire.cookies.empty()) {
        args.push_back("--header");
        args.push_back("Cookie: " + wire.cookies);
    }
    for (int i = 0; i < requests; ++i) args.push_back(wire.address);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// What curl spends per held sync check over a kept connection: a run of n + 1 requests less a
// run of one (its start, the TLS handshake and one request), divided by n. Negative when curl
// could not be run.
double CurlMsPerHeldCheck(wxp::bench::Client& client, const std::string& caPem, int checks) {
    if (checks <= 0) return -1;
    char caFile[] = "/tmp/wxp-bench-ca-XXXXXX";
    const int fd = mkstemp(caFile);
    if (fd < 0) return -1;
    const bool written =
        ::write(fd, caPem.data(), caPem.size()) == static_cast<ssize_t>(caPem.size());
    ::close(fd);
    const wxp::wechat::WireRequest wire =
        wxp::wechat::RequestBuilder(client.ctx)
            .SyncCheck(client.session.SyncKeyText(), wxp::wechat::detail::NewDeviceId(), 212345);
    const double one = written ? CurlCpuSeconds(wire, caFile, 1) : -1;
    const double many = one >= 0 ? CurlCpuSeconds(wire, caFile, checks + 1) : -1;
    ::unlink(caFile);
    if (one < 0 || many < 0) return -1;
    return (many - one) * 1000.0 / checks;
}

// Scrapes /metrics and /healthz every `interval` over one kept connection until destroyed.
class Scraper {
  public:
    Scraper(int port, std::chrono::seconds interval)
        : thread_([port, interval](std::stop_token stop) {
              httplib::Client client("127.0.0.1", port);
              client.set_keep_alive(true);
              std::mutex mutex;
              std::condition_variable_any never;
              std::unique_lock lock(mutex);
              while (!never.wait_for(lock, stop, interval, [] { return false; }) &&
                     !stop.stop_requested()) {
                  client.Get("/metrics");
                  client.Get("/healthz");
              }
          }) {}

  private:
    std::jthread thread_;
};

// The child's part of the commands: "hold <ms>" sets the sync-check hold, "scrape <port> <s>"
// scrapes the client's metrics every s seconds.
wxp::bench::ServiceProcess::Handler IdleCommands() {
    auto scraper = std::make_shared<std::unique_ptr<Scraper>>();
    return [scraper](wxp::sim::Service& service, const std::string& command) {
        if (command.empty()) {
            scraper->reset();
            return true;
        }
        if (command.rfind("hold ", 0) == 0) {
            service.SetSyncCheckHold(std::chrono::milliseconds(std::atoi(command.c_str() + 5)));
            return true;
        }
        int port = 0;
        int seconds = 0;
        if (command.rfind("scrape ", 0) != 0 ||
            std::sscanf(command.c_str() + 7, "%d %d", &port, &seconds) != 2 || seconds <= 0)
            return false;
        *scraper = std::make_unique<Scraper>(port, std::chrono::seconds(seconds));
        return true;
    };
}

wxp::sim::ServiceOptions IdleServiceOptions(const Args& args) {
    wxp::sim::ServiceOptions options;
    options.account = wxp::sim::GenerateAccount(args.friends, args.groups);
    options.loginPollHold = 0ms;
    options.syncCheckHold = 0ms;
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    wxp::IgnoreBrokenPipes();  // before the fork: the service's process inherits it
    const Args args = ParseArgs(argc, argv);
    // First: no thread may exist at the fork.
    wxp::bench::ServiceProcess service(IdleServiceOptions(args), IdleCommands());
    if (!wxp::bench::TrustService(service)) return 1;
    const double baseMb = StatusMegabytes("VmRSS");
    wxp::bench::Client client(service.Settings());
    if (!wxp::bench::SignIn(service, client)) return 1;
    const double signedInMb = StatusMegabytes("VmRSS");
    const double signInPeakMb = StatusMegabytes("VmHWM");  // the contact load's peak
    std::printf("signed in: %zu friends, %zu groups\n", client.model.friends.Count(),
                client.model.groups.Count());

    // CPU per sync check, answered at once ("nothing new").
    wxp::wechat::SyncCheck(client.ctx);  // the first one sets up the connection
    const double process0 = ProcessCpuSeconds();
    const double thread0 = ThreadCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    for (int i = 0; i < args.checks; ++i) wxp::wechat::SyncCheck(client.ctx);
    const double perCheckMs = (ProcessCpuSeconds() - process0) * 1000.0 / args.checks;
    const double perCheckThreadMs = (ThreadCpuSeconds() - thread0) * 1000.0 / args.checks;
    const double perCheckWallMs =
        Seconds(std::chrono::steady_clock::now() - wall0).count() * 1000.0 / args.checks;

    // Idle: the sync loop itself, on this thread, with sync checks held for one second, and
    // whatever else was asked for beside it.
    wxp::program::Metrics metrics;
    std::unique_ptr<wxp::program::MetricsServer> metricsServer;
    if (args.metrics) {
        metricsServer = std::make_unique<wxp::program::MetricsServer>(
            metrics, client.model, client.session, wxp::SystemClock());
        std::string error;
        if (!metricsServer->Start("127.0.0.1:0", error)) {
            std::cerr << "metrics: " << error << "\n";
            return 1;
        }
        if (args.scrapeSeconds > 0 &&
            !service.Command("scrape " + std::to_string(metricsServer->Port()) + " " +
                             std::to_string(args.scrapeSeconds))) {
            std::cerr << "the scraper did not start\n";
            return 1;
        }
    }
    if (args.autoReply)
        wxp::marketing::StartAutoReply(client.ctx, wxp::marketing::ModelAnswerSetup(client.model));
    service.Command("hold " + std::to_string(kIdleHoldMs));
    // curl first, while no thread of this process runs beside it.
    const double curlMs = CurlMsPerHeldCheck(client, service.CaPem(), args.curlChecks);
    CheckCounter counter;
    client.session.Events().Attach(counter);
    // The service's own hold: measured over a few checks when asked (the sync loop's idle round:
    // its pause, then a held check), else derived below from the CPU per held check.
    double longPercent = -1;
    double longWall = 0;
    if (args.longHolds > 0) {
        service.Command("hold " + std::to_string(kServiceHoldMs));
        const double cpu0 = ProcessCpuSeconds();
        const auto longWall0 = std::chrono::steady_clock::now();
        for (int i = 0; i < args.longHolds; ++i) {
            client.workers.PumpWait(static_cast<std::int64_t>(kLoopPauseSeconds * 1000));
            wxp::wechat::SyncCheck(client.ctx);
        }
        longWall = Seconds(std::chrono::steady_clock::now() - longWall0).count();
        longPercent = (ProcessCpuSeconds() - cpu0) / longWall * 100.0;
        service.Command("hold " + std::to_string(kIdleHoldMs));
        counter.answered = 0;
    }
    const double idleStartMb = StatusMegabytes("VmRSS");
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::seconds(args.idleSeconds));
        client.workers.Shutdown(std::chrono::steady_clock::now() + 5s);
    });
    const double idleProcess0 = ProcessCpuSeconds();
    const auto idleWall0 = std::chrono::steady_clock::now();
    wxp::wechat::SyncLoop(client.ctx);
    const double idleWall = Seconds(std::chrono::steady_clock::now() - idleWall0).count();
    const double idleCpu = ProcessCpuSeconds() - idleProcess0;
    const double idlePercent = idleCpu / idleWall * 100.0;
    stopper.join();
    const int heldChecks = counter.answered.exchange(0);
    const double heldMs = heldChecks > 0 ? idleCpu * 1000.0 / heldChecks : 0;
    const double idleEndMb = StatusMegabytes("VmRSS");

    client.session.Events().Detach(counter);
    const double derivedPercent =
        heldMs / 1000.0 / (kServiceHoldMs / 1000.0 + kLoopPauseSeconds) * 100.0;

    std::printf(
        "cpu per sync check: %.3f ms (process), %.3f ms (this thread), %.1f ms wall, "
        "%d checks\n",
        perCheckMs, perCheckThreadMs, perCheckWallMs, args.checks);
    std::printf("idle, sync checks held 1 s%s%s: %.3f %% of a core over %.1f s\n",
                args.autoReply ? ", answering on" : "",
                !args.metrics            ? ""
                : args.scrapeSeconds > 0 ? ", metrics served and scraped"
                                         : ", metrics served",
                idlePercent, idleWall);
    std::printf(
        "cpu per held sync check (held %d ms, the running sync loop): %.3f ms over %d checks\n",
        kIdleHoldMs, heldMs, heldChecks);
    if (curlMs >= 0) {
        std::printf(
            "curl, the identical held request over one kept connection: %.3f ms; "
            "program / curl = %.2f\n",
            curlMs, curlMs > 0 ? heldMs / curlMs : 0.0);
    } else if (args.curlChecks > 0) {
        std::printf("curl: could not be run\n");
    }
    std::printf(
        "at the service's %d s holds: %.4f %% of a core (derived: one held check per "
        "%.1f s)\n",
        kServiceHoldMs / 1000, derivedPercent, kServiceHoldMs / 1000.0 + kLoopPauseSeconds);
    if (longPercent >= 0) {
        std::printf(
            "at the service's %d s holds: %.4f %% of a core (measured over %d checks, "
            "%.1f s)\n",
            kServiceHoldMs / 1000, longPercent, args.longHolds, longWall);
    }
    std::printf(
        "resident: %.1f MB before sign-in, %.1f MB signed in, %.1f MB after the checks, "
        "%.1f MB after idling (peak %.1f MB)\n",
        baseMb, signedInMb, idleStartMb, idleEndMb, StatusMegabytes("VmHWM"));
    std::printf(
        "sign-in with the contact load: peak %.1f MB, %.1f MB above the idle resident "
        "size\n",
        signInPeakMb, signInPeakMb - idleEndMb);
    return 0;
}
