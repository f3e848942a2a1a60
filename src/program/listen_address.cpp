/*
 * Parses "host:port" text into a host and a port, and judges whether a host is the name localhost
 * or a loopback IPv4 or IPv6 address.
 */
#include "program/listen_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>

namespace wxp::program {

ListenAddress ParseListenAddress(const std::string& text) {
    // The last colon splits, so "[::1]:9100" gives host "::1" and port 9100; a missing colon or
    // empty host yields port -1.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const std::string portText = text.substr(colon + 1);
    int port = -1;
    const auto [end, ec] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (ec != std::errc() || end != portText.data() + portText.size() || port < 0 || port > 65535) {
        return {};
    }
    return {host, port};
}

bool IsLoopbackHost(const std::string& host) {
    if (host == "localhost") return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace wxp::program
