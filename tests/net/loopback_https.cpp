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

namespace wxp::net::testing {
namespace {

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
    static const sim::TlsIdentity identity = [] {
        auto id = sim::MakeTlsIdentity({"a.localhost", "b.localhost"});
        if (!SetNetworkSettings({.extraCaPem = id.caCertPem})) {
            std::abort();
        }
        return id;
    }();
    return identity;
}

std::string HttpsUrl(const std::string& host, int port, const std::string& path) {
    return "https://" + host + ":" + std::to_string(port) + path;
}

int ClosedPort() {
    int port = 0;
    close(ListenOnLoopback(port));
    return port;
}

HttpsServer::HttpsServer(const sim::TlsIdentity& identity) {
    const sim::CertificatePtr cert = sim::ParseCertificatePem(identity.serverCertPem);
    const sim::PrivateKeyPtr key = sim::ParseKeyPem(identity.serverKeyPem);
    server_ = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
}

void HttpsServer::Start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

HttpsServer::~HttpsServer() {
    server_->stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

RawHttpsServer::RawHttpsServer(std::string response) : response_(std::move(response)) {
    const auto& identity = TestIdentity();
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx, sim::ParseCertificatePem(identity.serverCertPem).get());
    SSL_CTX_use_PrivateKey(ctx, sim::ParseKeyPem(identity.serverKeyPem).get());
    ctx_ = ctx;
    listenFd_ = ListenOnLoopback(port_);
    thread_ = std::thread([this] { Serve(); });
}

RawHttpsServer::~RawHttpsServer() {
    stop_ = true;
    thread_.join();
    close(listenFd_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::string RawHttpsServer::LastHead() const {
    std::lock_guard lock(mutex_);
    return head_;
}

std::string RawHttpsServer::LastBody() const {
    std::lock_guard lock(mutex_);
    return body_;
}

void RawHttpsServer::Serve() {
    while (!stop_) {
        pollfd pfd{listenFd_, POLLIN, 0};
        if (poll(&pfd, 1, 50) <= 0) {
            continue;
        }
        int fd = accept(listenFd_, nullptr, nullptr);
        if (fd < 0) {
            continue;
        }
        SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            std::string data;
            char buf[4096];
            size_t headEnd = std::string::npos;
            size_t bodyLength = 0;
            for (;;) {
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
                        auto at = data.find("Content-Length: ");
                        if (at != std::string::npos && at < headEnd) {
                            bodyLength = std::strtoul(data.c_str() + at + 16, nullptr, 10);
                        }
                    }
                }
            }
            if (headEnd != std::string::npos) {
                std::lock_guard lock(mutex_);
                head_ = data.substr(0, headEnd);
                body_ = data.substr(headEnd + 4);
            }
            ++requests_;
            SSL_write(ssl, response_.data(), static_cast<int>(response_.size()));
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        close(fd);
    }
}

}  // namespace wxp::net::testing
