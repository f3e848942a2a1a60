#pragma once

#include <memory>
#include <string>

namespace wxp::net {

// Settings every HttpRequest picks up when it is made. The program sets them once at start-up
// from its configuration; tests set them to trust the simulated service's throw-away CA.
struct NetworkSettings {
    // An extra certificate authority trusted besides the system store: a PEM file, PEM text,
    // or both. Either may hold several certificates.
    std::string extraCaFile;
    std::string extraCaPem;
    // "host:port" or a URL such as "http://proxy:3128"; empty means a direct connection.
    std::string proxy;
    // How long connection set-up (name look-up, connect and TLS handshake together) may take,
    // and how long an exchange may stall without a byte moving before it fails as timed out.
    // 0 means no limit of our own (set-up then falls back to the transport's 300 seconds). A
    // held long poll moves no byte: the service answers well within the stall limit.
    int setupLimitMs = 60000;
    int stallLimitMs = 30000;
};

// Replaces the process-wide settings. Returns false, leaving the old settings in force, when
// the extra CA file cannot be read or the CA text holds no usable certificate: trusting less
// than configured must not go unnoticed.
bool SetNetworkSettings(const NetworkSettings& settings);

namespace detail {
// The settings as an HttpRequest uses them, with the extra CA already parsed. Opaque outside
// net/; a request keeps its snapshot alive for as long as its exchanges may use it.
struct ActiveSettings;
std::shared_ptr<const ActiveSettings> CurrentSettings();
}  // namespace detail

}  // namespace wxp::net
