// What one huge webwxsync reply costs the client: peak resident memory while it is read and its
// messages logged, the resident set after, the time it takes, and (with --stop-after-ms) how
// soon a stop requested in the middle of it ends the read, and which sync key is kept.
//
// The simulated service runs in a child process (forked before any thread exists), so the
// figures of this process are the client's alone.
//
//   wxp_bench_sync [--messages N] [--group 1] [--stop-after-ms MS]
//
// --group sends the messages in a group chat (nothing of them is kept: the event log takes
// friends' messages only).
//
// Goal: one reply of 100,000 messages under 200 MB peak resident; the resident set back within
// 10 % of its level before, apart from the rows the event log keeps.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "data/broken_pipes.h"
#include "data/clock.h"
#include "net/network_settings.h"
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
    int messages = 100000;
    bool group = false;
    int stopAfterMs = -1;
};

Args ParseArgs(int argc, char** argv) {
    Args args;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (name == "--messages") args.messages = value;
        if (name == "--group") args.group = value != 0;
        if (name == "--stop-after-ms") args.stopAfterMs = value;
    }
    return args;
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

// Starts the peak (VmHWM) afresh at the resident set of now.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The service in a child process, driven by one-line commands over a pipe: "scan" scans and
// confirms the newest QR code, "queue" queues the messages of `args`.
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
        options.loginPollHold = 0ms;
        options.syncCheckHold = 0ms;
        wxp::sim::Service service(options);
        if (!service.Start()) std::_Exit(3);
        const wxp::sim::EndpointSettings s = service.Settings();
        std::fprintf(out, "%s\n%s\n%s\n%s\n%s\n%sEND\n", s.loginHost.c_str(), s.qrImageHost.c_str(),
                     s.defaultWebHost.c_str(), s.pushHostPrefix.c_str(), s.fileHostPrefix.c_str(),
                     service.CaPem().c_str());
        std::fflush(out);
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, in) != nullptr) {
            const std::string command(buffer, std::strcspn(buffer, "\n"));
            bool ok = true;
            if (command == "scan") {
                ok = service.Scan() && service.Confirm();
            } else if (command == "queue") {
                const std::string friendName(wxp::sim::sample::kFriendLin);
                for (int i = 0; args.group && i < args.messages; ++i) {
                    service.QueueGroupText(std::string(wxp::sim::sample::kGroupHiking), friendName,
                                           "群消息 " + std::to_string(i));
                }
                if (!args.group) {
                    service.QueueFriendTexts(friendName, "在吗？第",
                                             static_cast<std::size_t>(args.messages));
                }
            } else {
                break;
            }
            std::fputs(ok ? "ok\n" : "failed\n", out);
            std::fflush(out);
        }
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
    wxp::IgnoreBrokenPipes();
    const Args args = ParseArgs(argc, argv);
    ServiceProcess service(args);  // first: no thread may exist at the fork
    if (!wxp::net::SetNetworkSettings({.extraCaPem = service.CaPem()})) {
        std::cerr << "the service's CA was not accepted\n";
        return 1;
    }
    Client client(service.Settings());
    wxp::wechat::RequestQrCode(client.ctx);
    if (!service.Command("scan")) return 1;
    wxp::wechat::LoginDriver(client.ctx);
    if (client.session.LoginInProgress || client.session.OwnUserName().empty()) {
        std::cerr << "the login did not complete\n";
        return 1;
    }
    if (!service.Command("queue")) return 1;

    const std::string keyBefore = client.session.SyncKeyText();
    const std::size_t rowsBefore = client.window.eventLog.RowCount();
    const double beforeMb = StatusMegabytes("VmRSS");
    ResetPeak();
    std::thread stopper;
    std::chrono::steady_clock::time_point stopAt{};
    if (args.stopAfterMs >= 0) {
        stopper = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(args.stopAfterMs));
            stopAt = std::chrono::steady_clock::now();
            client.workers.Shutdown(std::chrono::steady_clock::now() + 5s);
        });
    }
    const auto start = std::chrono::steady_clock::now();
    const int taken = wxp::wechat::TakeNews(client.ctx);
    const auto end = std::chrono::steady_clock::now();
    if (stopper.joinable()) stopper.join();
    const double peakMb = StatusMegabytes("VmHWM");
    const double afterMb = StatusMegabytes("VmRSS");
    const std::size_t rows = client.window.eventLog.RowCount() - rowsBefore;

    std::printf("%d %s messages: taken in %s in %.3f s, %zu rows logged\n", args.messages,
                args.group ? "group" : "friend", taken == 1 ? "whole" : "NOT whole",
                Seconds(end - start).count(), rows);
    std::printf("resident: %.1f MB before, peak %.1f MB, %.1f MB after (%+.1f %%)\n", beforeMb,
                peakMb, afterMb, (afterMb - beforeMb) / beforeMb * 100.0);
    if (args.stopAfterMs >= 0) {
        std::printf("stop requested after %d ms: the read ended %.1f ms later; sync key %s\n",
                    args.stopAfterMs,
                    stopAt == std::chrono::steady_clock::time_point{}
                        ? -1.0
                        : Seconds(end - stopAt).count() * 1000.0,
                    client.session.SyncKeyText() == keyBefore ? "kept" : "moved on");
    }
    return 0;
}
