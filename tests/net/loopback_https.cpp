#include "loopback_https.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "net/network_settings.h"
#include "net/transfer_gate.h"

namespace wxp::net::testing {
namespace {

// Binding to port 0 lets the kernel choose a free port, which getsockname then reports back
// through `port`; the caller owns the returned descriptor.
int ListenOnLoopback(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
        throw std::runtime_error("cannot listen on loopback");
    }
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

const sim::TlsIdentity& TestIdentity() {
    // A function-local static, so the identity is built and the settings installed once, on first
    // call; failing to install them aborts the run.
    static const sim::TlsIdentity identity = [] {
        auto id = sim::MakeTlsIdentity({"a.localhost", "b.localhost"});
        if (!SetNetworkSettings({.extraCaPem = id.caCertPem})) {
            std::abort();
        }
        return id;
    }();
    return identity;
}

ScopedNetworkSettings::ScopedNetworkSettings(NetworkSettings settings) {
    // Appending keeps the test CA trusted alongside any CA the caller names; an empty extraCaPem
    // ends up as the test CA alone.
    settings.extraCaPem += TestIdentity().caCertPem;
    if (!SetNetworkSettings(settings)) std::abort();
}

ScopedNetworkSettings::~ScopedNetworkSettings() {
    // Restores the settings TestIdentity installed; the result is not checked.
    SetNetworkSettings({.extraCaPem = TestIdentity().caCertPem});
}

std::string HttpsUrl(const std::string& host, int port, const std::string& path) {
    return "https://" + host + ":" + std::to_string(port) + path;
}

int ClosedPort() {
    int port = 0;
    // The listener is closed at once, so the port was free a moment ago but nothing reserves it
    // afterwards.
    close(ListenOnLoopback(port));
    return port;
}

HttpsServer::HttpsServer(const sim::TlsIdentity& identity) {
    const sim::CertificatePtr cert = sim::ParseCertificatePem(identity.serverCertPem);
    const sim::PrivateKeyPtr key = sim::ParseKeyPem(identity.serverKeyPem);
    server_ = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
}

void HttpsServer::Start() {
    // Binding happens here rather than on the thread, so Port() is valid as soon as Start returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

HttpsServer::~HttpsServer() {
    // httplib's stop() waits for the connections it keeps alive to go quiet.
    CloseIdleConnections();
    server_->stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

RawHttpsServer::RawHttpsServer(std::string response, Options options)
    : response_(std::move(response)), options_(std::move(options)) {
    const auto& identity = TestIdentity();
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx, sim::ParseCertificatePem(identity.serverCertPem).get());
    SSL_CTX_use_PrivateKey(ctx, sim::ParseKeyPem(identity.serverKeyPem).get());
    // Held untyped and cast back to SSL_CTX in Serve and the destructor.
    ctx_ = ctx;
    listenFd_ = ListenOnLoopback(port_);
    thread_ = std::thread([this] { Serve(); });
}

RawHttpsServer::~RawHttpsServer() {
    // Serve checks stop_ after each 50 ms poll, so the join waits at most for one poll round plus
    // any request being read.
    stop_ = true;
    thread_.join();
    close(listenFd_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::string RawHttpsServer::LastHead() const {
    std::lock_guard lock(mutex_);
    return received_.empty() ? std::string() : received_.back().head;
}

std::string RawHttpsServer::LastBody() const {
    std::lock_guard lock(mutex_);
    return received_.empty() ? std::string() : received_.back().body;
}

std::vector<RawHttpsServer::Received> RawHttpsServer::AllReceived() const {
    std::lock_guard lock(mutex_);
    return received_;
}

namespace {

// Reads one request (head and Content-Length body). False when the peer closed or failed
// before a whole head arrived.
bool ReadRequest(SSL* ssl, std::string& head, std::string& body) {
    std::string data;
    char buf[4096];
    size_t headEnd = std::string::npos;
    size_t bodyLength = 0;
    for (;;) {
        // Stops once the head and its declared body are in; with the blank line at 100 and
        // Content-Length 5, that needs 109 bytes. Extra bytes read past that stay in the body.
        if (headEnd != std::string::npos && data.size() >= headEnd + 4 + bodyLength) {
            break;
        }
        int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        data.append(buf, static_cast<size_t>(n));
        if (headEnd == std::string::npos) {
            headEnd = data.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                // Matches this exact spelling only; any other leaves bodyLength at 0, so reading
                // stops right after the head.
                auto at = data.find("Content-Length: ");
                if (at != std::string::npos && at < headEnd) {
                    bodyLength = std::strtoul(data.c_str() + at + 16, nullptr, 10);
                }
            }
        }
    }
    // A failure after the head still counts as a request, with whatever part of the body arrived.
    if (headEnd == std::string::npos) {
        return false;
    }
    head = data.substr(0, headEnd);
    body = data.substr(headEnd + 4);
    return true;
}

}  // namespace

void RawHttpsServer::Serve() {
    SSL* ssl = nullptr;
    int fd = -1;
    int answered = 0;
    auto closeConnection = [&] {
        if (ssl != nullptr) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
            ssl = nullptr;
        }
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    };
    while (!stop_) {
        // With no connection fd is -1, and only the listener is polled.
        pollfd pfds[2] = {{listenFd_, POLLIN, 0}, {fd, POLLIN, 0}};
        if (poll(pfds, fd >= 0 ? 2 : 1, 50) <= 0) {
            continue;
        }
        if ((pfds[0].revents & POLLIN) != 0) {
            int client = accept(listenFd_, nullptr, nullptr);
            if (client < 0) {
                continue;
            }
            // A new connection drops the one being served.
            closeConnection();
            fd = client;
            ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
            SSL_set_fd(ssl, fd);
            answered = 0;
            ++connections_;
            if (SSL_accept(ssl) != 1) {
                closeConnection();
                continue;
            }
        } else if (fd < 0 || pfds[1].revents == 0) {
            continue;
        }
        std::string head;
        std::string body;
        // SSL_read blocks here, so stop_ is not seen until the request completes or the peer
        // closes.
        if (!ReadRequest(ssl, head, body)) {
            closeConnection();
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            received_.push_back({head, body});
        }
        ++requests_;
        // `answered` counts requests answered on this connection only; it is reset on each accept.
        if (options_.dropIf && options_.dropIf(head, answered)) {
            closeConnection();
            continue;
        }
        const std::string response = options_.respond ? options_.respond(head) : response_;
        SSL_write(ssl, response.data(), static_cast<int>(response.size()));
        ++answered;
        if (!options_.keepAlive) {
            closeConnection();
        }
    }
    closeConnection();
}

}  // namespace wxp::net::testing
