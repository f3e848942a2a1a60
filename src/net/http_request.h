#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "data/transport_failure.h"
#include "net/transfer_gate.h"

namespace wxp::net {

using TransportFailure = wxp::TransportFailure;

// One HTTP(S) exchange at a time, made synchronously on the calling thread. Callers make an
// object for one exchange (or a short series), use it on one thread and drop it.
//
// Order of use: Open, then SetHeaders (and SetCookies), then SendTextBody or SendBytes, then
// read the response. Nothing here throws or reports errors: a failed exchange (no connection,
// TLS refused, time-out, abort at shutdown, malformed address) leaves every response read
// empty, and callers judge by the content.
//
// Behaviour worth knowing:
// - only the caller's headers go out, besides Host and Content-Length: no User-Agent,
//   Accept, Content-Type or Expect of the transport's own;
// - redirects are never followed; a 3xx response is what the caller reads;
// - server certificates are always verified (system store plus the extra CA of
//   NetworkSettings); proxy and time limits come from NetworkSettings too;
// - request headers go on the wire in the order they were set; setting a header again
//   (names compared case-insensitively) replaces its value in place, an empty value removes it;
// - bytes are kept in std::string; text is UTF-8.
class HttpRequest {
  public:
    // Exchanges of this object go through `gate`, which must outlive it.
    explicit HttpRequest(TransferGate& gate);
    ~HttpRequest();
    HttpRequest(HttpRequest&&) noexcept;
    HttpRequest& operator=(HttpRequest&&) noexcept;
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // False only when the transfer handle could not be created; every operation is then a no-op.
    bool IsReady() const;

    // The body as text: invalid UTF-8 replaced by U+FFFD; a NUL byte is kept.
    std::string ResponseText() const;
    // The raw body bytes.
    const std::string& ResponseBody() const;
    // HTTP status of the last response, 0 when none came.
    int StatusCode() const;
    // Why the last exchange brought no response (None when one came, or before any exchange).
    TransportFailure Failure() const;
    // The transport's own description of that failure; empty when there was none.
    const std::string& FailureMessage() const;
    // Whether the last request went out on a connection: true with a response, and for an
    // exchange cut after its connection was up (the far end may have acted on it).
    bool RequestWentOut() const;
    // The bytes of the reply that came before an exchange failed; empty otherwise.
    const std::string& PartialBody() const;

    // Starts a fresh exchange: clears request headers and the previous response. An address
    // whose lower-cased form does not begin with "http" gets "http://" in front; the fixed-up
    // address is remembered.
    void Open(std::string_view address);  // GET
    void Open(std::string_view method, std::string_view address);
    const std::string& Address() const;

    // Applies each "Name: value" line of `block` (lines joined by "\r\n") in order; lines
    // without ':' set nothing.
    void SetHeaders(std::string_view block);
    void SetCookies(std::string_view cookieText);
    void SetRequestHeader(std::string_view name, std::string_view value);

    // Sends the request and waits for the whole response. SendTextBody always sends a body
    // (possibly empty, as "Content-Length: 0" on POST); SendBytes without bytes sends none.
    void SendTextBody(std::string_view body = {});
    void SendBytes(std::string_view bytes);
    void SendBytes();

    // Value of the first response header named `name` (case-insensitive), or empty text.
    std::string GetResponseHeader(std::string_view name) const;
    // The response's header lines, without the status line, joined by "\r\n".
    std::string GetAllResponseHeaders() const;
    // The first name=value pair of every Set-Cookie header, joined by "; ".
    std::string ResponseCookies() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace wxp::net
