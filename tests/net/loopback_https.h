#pragma once

// HTTPS servers on 127.0.0.1 for the network tests, speaking real, verified TLS with a
// throw-away identity for "a.localhost" and "b.localhost".

#include <httplib.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/network_settings.h"
#include "sim/tls_identity.h"

namespace wxp::net::testing {

// The identity of this test run; its CA is what the tests trust.
const sim::TlsIdentity& TestIdentity();

// Network settings for the length of a scope, with the test CA trusted besides whatever
// `settings` names; the test CA alone again afterwards. Requests pick the settings up when made.
class ScopedNetworkSettings {
  public:
    explicit ScopedNetworkSettings(NetworkSettings settings);
    ~ScopedNetworkSettings();
    ScopedNetworkSettings(const ScopedNetworkSettings&) = delete;
    ScopedNetworkSettings& operator=(const ScopedNetworkSettings&) = delete;
};

// "https://<host>:<port><path>"
std::string HttpsUrl(const std::string& host, int port, const std::string& path);

// A port on 127.0.0.1 with nothing listening on it.
int ClosedPort();

// A cpp-httplib server; register handlers on `server` before Start().
class HttpsServer {
  public:
    explicit HttpsServer(const sim::TlsIdentity& identity = TestIdentity());
    ~HttpsServer();
    void Start();
    int Port() const { return port_; }
    std::string Url(const std::string& path, const std::string& host = "a.localhost") const {
        return HttpsUrl(host, port_, path);
    }
    httplib::SSLServer& server() { return *server_; }

  private:
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
};

// Answers every request with one canned response and keeps the request bytes exactly as they
// arrived, so tests can see header order and spelling on the wire (cpp-httplib hands handlers
// its headers sorted by name). Serves one connection at a time: a new connection closes the
// one before.
class RawHttpsServer {
  public:
    struct Options {
        // Serve further requests on a connection after the first (the canned response must
        // then not say "Connection: close").
        bool keepAlive = false;
        // Close the connection without an answer when this says so, given the request head
        // and how many requests the connection has answered before.
        std::function<bool(const std::string& head, int answeredBefore)> dropIf;
        // The response to a request, chosen from its head; unset, the canned one for every request.
        std::function<std::string(const std::string& head)> respond;
    };

    // One request as it arrived.
    struct Received {
        std::string head;
        std::string body;
    };

    explicit RawHttpsServer(std::string response) : RawHttpsServer(std::move(response), {}) {}
    RawHttpsServer(std::string response, Options options);
    ~RawHttpsServer();
    int Port() const { return port_; }
    std::string Url(const std::string& path) const { return HttpsUrl("a.localhost", port_, path); }
    // The last request received: its head (up to the blank line) and its body.
    std::string LastHead() const;
    std::string LastBody() const;
    // Every request received so far, in order.
    std::vector<Received> AllReceived() const;
    // Requests received (answered or dropped) and connections accepted so far.
    int Requests() const { return requests_.load(); }
    int Connections() const { return connections_.load(); }

  private:
    void Serve();

    std::string response_;
    Options options_;
    void* ctx_ = nullptr;  // SSL_CTX
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<Received> received_;
    std::thread thread_;
};

}  // namespace wxp::net::testing
