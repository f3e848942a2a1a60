/*
 * Runs the simulated service in a forked child and talks to it in newline-ended text over two
 * pipes. The constructor forks; the child starts the service, writes five endpoint lines and then
 * the CA PEM followed by "END", and then answers each command line with "ok" or "failed". The
 * parent reads that header before the constructor returns. Command writes one line and blocks for
 * the answer, and the destructor sends "quit" and waits for the child. Client joins session,
 * model, workers and runtime into one context, and SignIn completes the login with the child's
 * "scan" command.
 */
#include "service_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <utility>

#include "net/network_settings.h"
#include "wechat/login.h"
#include "wechat/login_driver.h"

namespace wxp::bench {

ServiceProcess::ServiceProcess(sim::ServiceOptions options, Handler handler) {
    int toChild[2];
    int fromChild[2];
    // A failed pipe ends the whole process with status 2, before anything is forked.
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) std::exit(2);
    pid_ = fork();
    // In the child, where fork returned 0; _Exit then skips the static destructors and exit
    // handlers copied from the parent.
    if (pid_ == 0) {
        close(toChild[1]);
        close(fromChild[0]);
        RunChild(std::move(options), handler, fdopen(toChild[0], "r"), fdopen(fromChild[1], "w"));
        std::_Exit(0);
    }
    // The parent closes the child's ends, so reading from_ meets end of file once the child is
    // gone.
    close(toChild[0]);
    close(fromChild[1]);
    to_ = fdopen(toChild[1], "w");
    from_ = fdopen(fromChild[0], "r");
    // The read order must match the child's fprintf order, from loginHost to fileHostPrefix.
    for (std::string* field :
         {&settings_.loginHost, &settings_.qrImageHost, &settings_.defaultWebHost,
          &settings_.pushHostPrefix, &settings_.fileHostPrefix}) {
        *field = ReadLine();
    }
    // An empty line also stops the loop, and that is what ReadLine returns at end of file.
    for (std::string line = ReadLine(); line != "END" && !line.empty(); line = ReadLine()) {
        caPem_ += line + "\n";
    }
}

ServiceProcess::~ServiceProcess() {
    // "quit" ends the child's command loop, and waitpid lets the child stop its service before the
    // streams close.
    std::fputs("quit\n", to_);
    std::fflush(to_);
    int status = 0;
    waitpid(pid_, &status, 0);
    std::fclose(to_);
    std::fclose(from_);
}

bool ServiceProcess::Command(const std::string& line) {
    std::fputs((line + "\n").c_str(), to_);
    std::fflush(to_);
    // Any other answer fails, including the empty string of a closed pipe.
    return ReadLine() == "ok";
}

void ServiceProcess::RunChild(sim::ServiceOptions options, const Handler& handler, FILE* in,
                              FILE* out) {
    sim::Service service(std::move(options));
    // When the service does not start, the parent reads only empty lines.
    if (!service.Start()) std::_Exit(3);
    const sim::EndpointSettings s = service.Settings();
    // "END" follows the PEM text directly, so it stands on its own line only when the PEM ends in
    // a newline.
    std::fprintf(out, "%s\n%s\n%s\n%s\n%s\n%sEND\n", s.loginHost.c_str(), s.qrImageHost.c_str(),
                 s.defaultWebHost.c_str(), s.pushHostPrefix.c_str(), s.fileHostPrefix.c_str(),
                 service.CaPem().c_str());
    std::fflush(out);
    // A command longer than 255 bytes arrives over several fgets calls.
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, in) != nullptr) {
        const std::string command(buffer, std::strcspn(buffer, "\n"));
        // End of file also ends the loop, through fgets returning null.
        if (command.empty() || command == "quit") break;
        const bool ok =
            command == "scan" ? service.Scan() && service.Confirm() : handler(service, command);
        std::fputs(ok ? "ok\n" : "failed\n", out);
        std::fflush(out);
    }
    handler(service, "");
    service.Stop();
}

std::string ServiceProcess::ReadLine() {
    char buffer[4096];
    // End of file or a read error gives the empty string.
    if (std::fgets(buffer, sizeof buffer, from_) == nullptr) return {};
    return std::string(buffer, std::strcspn(buffer, "\n"));
}

Client::Client(const sim::EndpointSettings& s)
    : ctx{session,
          {s.loginHost, s.qrImageHost, s.defaultWebHost, s.pushHostPrefix, s.fileHostPrefix},
          runtime} {
    workers.AddShutdownHook([this] { session.Transfers().Abort(); });
}

bool TrustService(const ServiceProcess& service) {
    if (net::SetNetworkSettings({.extraCaPem = service.CaPem()})) return true;
    std::cerr << "the service's CA was not accepted\n";
    return false;
}

bool SignIn(ServiceProcess& service, Client& client) {
    wechat::RequestQrCode(client.ctx);
    if (!service.Command("scan")) {
        std::cerr << "the phone could not confirm the login\n";
        return false;
    }
    wechat::LoginDriver(client.ctx);
    if (client.session.LoginInProgress || client.session.OwnUserName().empty()) {
        std::cerr << "the login did not complete\n";
        return false;
    }
    return true;
}

double StatusMegabytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // This is a prefix test, and the colon keeps one key from matching a longer one. The kB
        // figure is divided by 1024, so "VmRSS:   204800 kB" gives 200.
        if (line.rfind(key + ":", 0) == 0) {
            return std::strtod(line.c_str() + key.size() + 1, nullptr) / 1024.0;
        }
    }
    // 0 when the key is absent or the file cannot be read.
    return 0;
}

}  // namespace wxp::bench
