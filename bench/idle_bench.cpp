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
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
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
#include "net/network_settings.h"
#include "program/metrics.h"
#include "program/metrics_server.h"
#include "runtime/runtime.h"
#include "sim/service.h"
#include "wechat/login.h"
#include "wechat/login_driver.h"
#include "wechat/sync_loop.h"
#include "wechat/wechat_context.h"

namespace {

using namespace std::chrono_literals;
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

// A line of /proc/self/status ("VmRSS", "VmHWM") in MB.
double StatusMegabytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            return std::strtod(line.c_str() + key.size() + 1, nullptr) / 1024.0;
        }
    }
    return 0;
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

// The service in a child process, driven by one-line commands over a pipe: "scan" scans and
// confirms the newest QR code, "hold <ms>" sets the sync-check hold, "scrape <port> <s>"
// scrapes the client's metrics every s seconds.
class ServiceProcess {
  public:
    explicit ServiceProcess(const Args& args) {
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) std::exit(2);
        pid_ = fork();
        if (pid_ == 0) {
            close(toChild[1]);
            close(fromChild[0]);
            RunChild(args, fdopen(toChild[0], "r"), fdopen(fromChild[1], "w"));
            std::_Exit(0);
        }
        close(toChild[0]);
        close(fromChild[1]);
        to_ = fdopen(toChild[1], "w");
        from_ = fdopen(fromChild[0], "r");
        for (std::string* field :
             {&settings_.loginHost, &settings_.qrImageHost, &settings_.defaultWebHost,
              &settings_.pushHostPrefix, &settings_.fileHostPrefix}) {
            *field = ReadLine();
        }
        for (std::string line = ReadLine(); line != "END"; line = ReadLine()) {
            caPem_ += line + "\n";
        }
    }

    ~ServiceProcess() {
        std::fputs("quit\n", to_);
        std::fflush(to_);
        int status = 0;
        waitpid(pid_, &status, 0);
        std::fclose(to_);
        std::fclose(from_);
    }

    bool Command(const std::string& line) {
        std::fputs((line + "\n").c_str(), to_);
        std::fflush(to_);
        return ReadLine() == "ok";
    }

    const wxp::sim::EndpointSettings& Settings() const { return settings_; }
    const std::string& CaPem() const { return caPem_; }

  private:
    static void RunChild(const Args& args, FILE* in, FILE* out) {
        wxp::sim::ServiceOptions options;
        options.account = wxp::sim::GenerateAccount(args.friends, args.groups);
        options.loginPollHold = 0ms;
        options.syncCheckHold = 0ms;
        wxp::sim::Service service(options);
        if (!service.Start()) std::_Exit(3);
        const wxp::sim::EndpointSettings s = service.Settings();
        std::fprintf(out, "%s\n%s\n%s\n%s\n%s\n%sEND\n", s.loginHost.c_str(), s.qrImageHost.c_str(),
                     s.defaultWebHost.c_str(), s.pushHostPrefix.c_str(), s.fileHostPrefix.c_str(),
                     service.CaPem().c_str());
        std::fflush(out);
        std::unique_ptr<Scraper> scraper;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, in) != nullptr) {
            const std::string command(buffer, std::strcspn(buffer, "\n"));
            bool ok = true;
            if (command == "scan") {
                ok = service.Scan() && service.Confirm();
            } else if (command.rfind("hold ", 0) == 0) {
                service.SetSyncCheckHold(std::chrono::milliseconds(std::atoi(buffer + 5)));
            } else if (command.rfind("scrape ", 0) == 0) {
                int port = 0;
                int seconds = 0;
                ok = std::sscanf(buffer + 7, "%d %d", &port, &seconds) == 2 && seconds > 0;
                if (ok) scraper = std::make_unique<Scraper>(port, std::chrono::seconds(seconds));
            } else {
                break;
            }
            std::fputs(ok ? "ok\n" : "failed\n", out);
            std::fflush(out);
        }
        scraper.reset();
        service.Stop();
    }

    std::string ReadLine() {
        char buffer[4096];
        if (std::fgets(buffer, sizeof buffer, from_) == nullptr) return {};
        return std::string(buffer, std::strcspn(buffer, "\n"));
    }

    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
    wxp::sim::EndpointSettings settings_;
    std::string caPem_;
};

// The client: a session, the window as state and workers on the real clock, as the program
// has them.
struct Client {
    wxp::wechat::WebSession session;
    wxp::state::WindowState window;
    wxp::runtime::Workers workers{wxp::SystemClock()};
    wxp::runtime::Runtime runtime{wxp::SystemClock(), window, workers};
    wxp::wechat::WeChatContext ctx;

    explicit Client(const wxp::sim::EndpointSettings& s)
        : ctx{session,
              {s.loginHost, s.qrImageHost, s.defaultWebHost, s.pushHostPrefix, s.fileHostPrefix},
              runtime} {
        workers.AddShutdownHook([this] { session.Transfers().Abort(); });
    }
};

}  // namespace

int main(int argc, char** argv) {
    wxp::IgnoreBrokenPipes();  // before the fork: the service's process inherits it
    const Args args = ParseArgs(argc, argv);
    ServiceProcess service(args);  // first: no thread may exist at the fork
    if (!wxp::net::SetNetworkSettings({.extraCaPem = service.CaPem()})) {
        std::cerr << "the service's CA was not accepted\n";
        return 1;
    }
    const double baseMb = StatusMegabytes("VmRSS");
    Client client(service.Settings());
    wxp::wechat::RequestQrCode(client.ctx);
    if (!service.Command("scan")) {
        std::cerr << "the phone could not confirm the login\n";
        return 1;
    }
    wxp::wechat::LoginDriver(client.ctx);
    if (client.session.LoginInProgress || client.session.OwnUserName().empty()) {
        std::cerr << "the login did not complete\n";
        return 1;
    }
    const double signedInMb = StatusMegabytes("VmRSS");
    std::printf("signed in: %zu friends, %zu groups\n", client.window.friendList.RowCount(),
                client.window.groupList.RowCount());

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
            metrics, client.window, client.session, wxp::SystemClock());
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
