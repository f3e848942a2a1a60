#pragma once
// The simulated service in a child process of its own, for the benchmarks whose figures (CPU
// time, resident set) must be the client's alone, and the client they sign in with it.

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>

#include "data/clock.h"
#include "runtime/runtime.h"
#include "sim/service.h"
#include "state/window_state.h"
#include "wechat/wechat_context.h"

namespace wxp::bench {

// The service runs in a forked child, driven by one-line commands over a pipe. "scan" scans
// and confirms the newest QR code; every other line goes to the benchmark's own handler, in
// the child, with the running service. Construct it before any thread exists: only the
// forking thread lives on in the child.
class ServiceProcess {
  public:
    // Answers one command in the child: true for "ok", false for "failed". At the end it is
    // called once more with an empty command, before the service stops, to let go of whatever
    // it started.
    using Handler = std::function<bool(sim::Service& service, const std::string& command)>;

    ServiceProcess(sim::ServiceOptions options, Handler handler);
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // Sends `line` and waits for the child's answer; true when it was "ok".
    bool Command(const std::string& line);

    const sim::EndpointSettings& Settings() const { return settings_; }
    const std::string& CaPem() const { return caPem_; }

  private:
    static void RunChild(sim::ServiceOptions options, const Handler& handler, FILE* in, FILE* out);
    std::string ReadLine();

    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
    sim::EndpointSettings settings_;
    std::string caPem_;
};

// The client: a session, the window as state and workers on the real clock, as the program
// has them.
struct Client {
    wechat::WebSession session;
    domain::Model model;
    state::WindowState window{model};
    runtime::Workers workers{SystemClock()};
    runtime::Runtime runtime{SystemClock(), model, workers};
    wechat::WeChatContext ctx;

    explicit Client(const sim::EndpointSettings& s);
};

// Has the client trust the service's certificate authority; says on standard error when it
// was not accepted.
bool TrustService(const ServiceProcess& service);

// Asks for a QR code, has the service's phone confirm it and completes the login; says on
// standard error what failed.
bool SignIn(ServiceProcess& service, Client& client);

// A line of /proc/self/status ("VmRSS", "VmHWM") in MB.
double StatusMegabytes(const std::string& key);

}  // namespace wxp::bench
