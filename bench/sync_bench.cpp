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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "data/broken_pipes.h"
#include "service_process.h"
#include "sim/service.h"
#include "wechat/sync_loop.h"

namespace {

using namespace std::chrono_literals;
using wxp::bench::StatusMegabytes;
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

// Starts the peak (VmHWM) afresh at the resident set of now.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The child's part of the commands: "queue" queues the messages of `args`.
wxp::bench::ServiceProcess::Handler SyncCommands(const Args& args) {
    return [args](wxp::sim::Service& service, const std::string& command) {
        if (command != "queue") return command.empty();
        const std::string friendName(wxp::sim::sample::kFriendLin);
        for (int i = 0; args.group && i < args.messages; ++i) {
            service.QueueGroupText(std::string(wxp::sim::sample::kGroupHiking), friendName,
                                   "群消息 " + std::to_string(i));
        }
        if (!args.group)
            service.QueueFriendTexts(friendName, "在吗？第",
                                     static_cast<std::size_t>(args.messages));
        return true;
    };
}

}  // namespace

int main(int argc, char** argv) {
    wxp::IgnoreBrokenPipes();
    const Args args = ParseArgs(argc, argv);
    wxp::sim::ServiceOptions options;
    options.loginPollHold = 0ms;
    options.syncCheckHold = 0ms;
    // First: no thread may exist at the fork.
    wxp::bench::ServiceProcess service(std::move(options), SyncCommands(args));
    if (!wxp::bench::TrustService(service)) return 1;
    wxp::bench::Client client(service.Settings());
    if (!wxp::bench::SignIn(service, client)) return 1;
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
