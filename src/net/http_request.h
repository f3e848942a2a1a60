#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace wxp::net {

// Why an exchange brought no response. A response with an error status is a response: it
// reads as None here, and callers judge its status.
enum class TransportFailure {
    None,
    Refused,                  // nothing listens at the address
    HostNotFound,             // the name does not resolve
    TimedOut,                 // set-up or the exchange stalled past its limit
    CertificateUntrusted,     // the server's chain does not lead to a trusted authority
    CertificateNameMismatch,  // a trusted certificate, issued for another host name
    ProxyFailed,              // the configured proxy could not be reached or refused
    Aborted,                  // cut short by the program's shutdown
    Other,                    // anything else; FailureMessage has the transport's words
};

// One HTTP(S) exchange at a time, made synchronously on the calling thread. Callers make an
// object for one exchange (or a short series), use it on one thread and drop it.
//
// Order of use: Open, then SetHeadersWithDefaults or SetHeaders (and SetCookies), then
// SendTextBody or SendBytes, then read the response. Nothing here throws or reports errors:
// a failed exchange (no connection, TLS refused, time-out, abort at shutdown, malformed
// address) leaves every response read empty, and callers judge by the content.
//
// Behaviour worth knowing:
// - redirects are never followed; a 3xx response is what the caller reads;
// - server certificates are always verified (system store plus the extra CA of
//   NetworkSettings);
// - request headers go on the wire in the order they were set; setting a header again
//   (names compared case-insensitively) replaces its value in place, an empty value removes it;
// - bytes are kept in std::string; text is UTF-8.
class HttpRequest {
  public:
    HttpRequest();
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

    // A named proxy for this object's exchanges ("host:port" or a URL); overrides the
    // process-wide one. Empty text means a direct connection.
    void SetProxy(std::string_view proxy);

    // Starts a fresh exchange: clears request headers and the previous response. An address
    // whose lower-cased form does not begin with "http" gets "http://" in front; the fixed-up
    // address is remembered and is the Referer of SetHeadersWithDefaults.
    void Open(std::string_view address);  // GET
    void Open(std::string_view method, std::string_view address);
    const std::string& Address() const;

    // Completes `block` (header lines joined by "\r\n") with the default Accept, Referer,
    // Accept-Language, User-Agent and Content-Type lines it lacks, then applies it.
    void SetHeadersWithDefaults(std::string_view block = {});
    // Applies each "Name: value" line of `block` in order; lines without ':' set nothing.
    void SetHeaders(std::string_view block);
    void SetCookies(std::string_view cookieText);
    void SetRequestHeader(std::string_view name, std::string_view value);

    // Resolve, connect, send and receive time-outs in milliseconds. Resolve and connect
    // together bound the connection set-up (including the TLS handshake); send and receive
    // bound how long the exchange may stall without a byte moving in that direction. 0 means
    // no limit of one's own (set-up then falls back to the transport's 300-second bound).
    void SetTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs);

    // A client certificate: the path of a PEM file holding the certificate and its key. A file
    // that cannot be opened leaves the setting as it was; one that holds no usable certificate
    // makes the exchanges fail.
    void SetClientCertificate(std::string_view certificatePemFile);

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

    // Text between the first `left` at or after `start` (1-based; below 1 means 1) and the
    // next `right`. `outPosition` receives the 1-based position just after `left`,
    // `outLength` the length of the text between. With `maxLength` >= 0 the result is cut to
    // it, or empty when `refuseLonger` is set and the text is longer.
    static std::string TextBetween(std::string_view text, std::string_view left,
                                   std::string_view right, int start = 1, int* outLength = nullptr,
                                   int maxLength = -1, int* outPosition = nullptr,
                                   bool refuseLonger = false);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace wxp::net
