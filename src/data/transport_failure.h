#pragma once

#include <cstdint>

namespace wxp {

// Why an exchange brought no response. A response with an error status is a response: it
// reads as None here, and callers judge its status. It lives this low so that the model's
// notices can carry it without knowing the transport.
enum class TransportFailure : std::uint8_t {
    None,
    Refused,                  // nothing listens at the address
    HostNotFound,             // the name does not resolve
    TimedOut,                 // set-up or the exchange stalled past its limit
    CertificateUntrusted,     // the server's chain does not lead to a trusted authority
    CertificateNameMismatch,  // a trusted certificate, issued for another host name
    ProxyFailed,              // the configured proxy could not be reached or refused
    Aborted,                  // cut short by its gate's Abort (the owner's shutdown)
    Other,                    // anything else; the transport's own words tell more
};

}  // namespace wxp
