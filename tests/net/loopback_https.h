#pragma once

// HTTPS servers on 127.0.0.1 for the network tests, speaking real, verified TLS with a
// throw-away identity for "a.localhost" and "b.localhost".

#include "sim/tls_identity.h"

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace wxp::net::testing {

// The identity of this test run; its CA is what the tests trust.
const sim::TlsIdentity& TestIdentity();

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

// Answers every connection with one canned response and keeps the request bytes exactly as
// they arrived, so tests can see header order and spelling on the wire (cpp-httplib hands
// handlers its headers sorted by name).
class RawHttpsServer {
public:
    explicit RawHttpsServer(std::string response);
    ~RawHttpsServer();
    int Port() const { return port_; }
    std::string Url(const std::string& path) const { return HttpsUrl("a.localhost", port_, path); }
    // The last request received: its head (up to the blank line) and its body.
    std::string LastHead() const;
    std::string LastBody() const;
    int Requests() const { return requests_.load(); }

private:
    void Serve();

    std::string response_;
    void* ctx_ = nullptr;  // SSL_CTX
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    mutable std::mutex mutex_;
    std::string head_;
    std::string body_;
    std::thread thread_;
};

}  // namespace wxp::net::testing
