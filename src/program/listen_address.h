#pragma once
// The "host:port" an operator gives a server of the program (the metrics, the web console).

#include <string>

namespace wxp::program {

struct ListenAddress {
    std::string host;
    int port = -1;  // -1: the text was not "host:port"
};

// "host:port", the host of an IPv6 address in brackets.
ListenAddress ParseListenAddress(const std::string& text);

// A loopback address serves this machine's own users only; anything else (a name, every
// interface, another address) may be reached from elsewhere.
bool IsLoopbackHost(const std::string& host);

}  // namespace wxp::program
