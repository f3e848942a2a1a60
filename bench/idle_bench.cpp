// What a signed-in, idle account costs the machine: CPU per sync check, CPU while the sync loop
// waits on sync checks the service holds for a second, and resident memory with a large
// contact list, before and after idling.
//
// The simulated service runs in a child process (forked before any thread exists), so the
// figures of this process are the client's alone: its CPU time (getrusage RUSAGE_SELF) and
// resident set (VmRSS) hold nothing of the service's threads, keys or account.
//
//   wxp_bench_idle [--friends N] [--groups N] [--checks N] [--idle-seconds N]
//                  [--auto-reply 1] [--metrics 1] [--scrape-seconds N]
//
// --auto-reply runs the answering engine beside the sync loop while idling; --metrics serves
// /metrics and /healthz on loopback, and --scrape-seconds has the service's process scrape
// both every N seconds over one kept connection, as Prometheus does (0: never).
//
// Goals: <= 1 ms of CPU per sync check, <= 0.1 % of a core idle, <= 30 MB resident and flat.
#include <httplib.h>
#include <sys/resource.h>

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

#include "data/broken_pipes.h"
#include "data/clock.h"
#include "marketing/answer_setup.h"
#include "marketing/auto_reply_control.h"
#include "program/metrics.h"
#include "program/metrics_server.h"
#include "service_process.h"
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
};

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
    std::printf("signed in: %zu friends, %zu groups\n", client.window.model.friends.Count(),
                client.window.model.groups.Count());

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
        wxp::marketing::StartAutoReply(client.ctx,
                                       wxp::marketing::WindowAnswerSetup(client.window));
    service.Command("hold 1000");
    const double idleStartMb = StatusMegabytes("VmRSS");
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::seconds(args.idleSeconds));
        client.workers.Shutdown(std::chrono::steady_clock::now() + 5s);
    });
    const double idleProcess0 = ProcessCpuSeconds();
    const auto idleWall0 = std::chrono::steady_clock::now();
    wxp::wechat::SyncLoop(client.ctx);
    const double idleWall = Seconds(std::chrono::steady_clock::now() - idleWall0).count();
    const double idlePercent = (ProcessCpuSeconds() - idleProcess0) / idleWall * 100.0;
    stopper.join();
    const double idleEndMb = StatusMegabytes("VmRSS");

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
        "resident: %.1f MB before sign-in, %.1f MB signed in, %.1f MB after the checks, "
        "%.1f MB after idling (peak %.1f MB)\n",
        baseMb, signedInMb, idleStartMb, idleEndMb, StatusMegabytes("VmHWM"));
    return 0;
}
