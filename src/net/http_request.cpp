#include "net/http_request.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "data/encoding.h"
#include "data/text.h"
#include "net/active_settings.h"
#include "net/cookie_jar.h"
#include "net/gate_access.h"
#include "net/network_settings.h"
#include "net/thread_transport.h"

namespace wxp::net {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Only a bound against a wait that nothing would end; every real end wakes the poll earlier.
constexpr int kLongestPollMs = 60000;
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::string_view TrimLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    return line;
}

}  // namespace

struct HttpRequest::Impl {
    TransferGate* gate;
    std::shared_ptr<const detail::ActiveSettings> settings;
    bool ready = false;
    // The calling thread's handles, borrowed for the length of one exchange.
    CURL* easy = nullptr;
    CURLM* multi = nullptr;

    // Request side.
    std::string method = "GET";
    std::string address;
    std::vector<std::pair<std::string, std::string>> headers;

    // Response side; all empty unless the last exchange completed.
    std::string body;
    std::vector<std::string> headerLines;
    int status = 0;
    TransportFailure failure = TransportFailure::None;
    std::string failureMessage;
    // Of an exchange that brought no response: whether the request went out on a connection
    // (the far end may have acted on it), and the bytes of the reply that came before the cut.
    bool requestWentOut = false;
    std::string partialBody;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // Stall watch, armed once the connection is up (the connect time-out covers set-up).
    bool connected = false;
    SteadyClock::time_point lastActivity;
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;

    explicit Impl(TransferGate& owner) : gate(&owner), settings(detail::CurrentSettings()) {
        ready = detail::TransportFor(settings) != nullptr;
    }

    void ClearResponse() {
        body.clear();
        headerLines.clear();
        status = 0;
        failure = TransportFailure::None;
        failureMessage.clear();
        requestWentOut = false;
        partialBody.clear();
    }

    void SetHeader(std::string_view name, std::string_view value) {
        auto found = std::find_if(headers.begin(), headers.end(),
                                  [&](const auto& h) { return EqualsNoCase(h.first, name); });
        if (found != headers.end()) {
            if (value.empty()) {
                headers.erase(found);
            } else {
                found->first = name;
                found->second = value;
            }
        } else if (!value.empty()) {
            headers.emplace_back(name, value);
        }
    }

    bool HasHeader(std::string_view name) const {
        return std::any_of(headers.begin(), headers.end(),
                           [&](const auto& h) { return EqualsNoCase(h.first, name); });
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* self) {
        static_cast<Impl*>(self)->body.append(data, size * count);
        return size * count;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        auto* impl = static_cast<Impl*>(self);
        std::string_view line = TrimLineEnd(std::string_view(data, size * count));
        // A status line starts a new response: interim (1xx) replies and a proxy's CONNECT
        // answer come first, and only the final response's headers are the caller's.
        if (line.starts_with("HTTP/")) {
            impl->headerLines.clear();
        } else if (!line.empty()) {
            impl->headerLines.emplace_back(line);
        }
        return size * count;
    }

    static int OnPrereq(void* self, char*, char*, int, int) {
        auto* impl = static_cast<Impl*>(self);
        impl->connected = true;
        impl->lastActivity = SteadyClock::now();
        return CURL_PREREQFUNC_OK;
    }

    static int OnProgress(void* self, curl_off_t, curl_off_t downNow, curl_off_t,
                          curl_off_t upNow) {
        auto* impl = static_cast<Impl*>(self);
        if (!impl->gate->Allowed()) {
            return 1;
        }
        if (downNow != impl->lastDown || upNow != impl->lastUp) {
            impl->lastDown = downNow;
            impl->lastUp = upNow;
            impl->lastActivity = SteadyClock::now();
        }
        return 0;
    }

    // Gives the connection the trust store shared by every exchange under these settings (the
    // system's authorities and the extra ones), instead of curl reading the system bundle
    // again for each new connection.
    static CURLcode OnSslContext(CURL*, void* sslCtx, void* self) {
        auto* impl = static_cast<Impl*>(self);
        auto* context = static_cast<SSL_CTX*>(sslCtx);
        if (!impl->settings->share->InstallTrustStore(context)) {
            // No shared store: curl loaded nothing, so trust at least the extra authorities.
            X509_STORE* store = SSL_CTX_get_cert_store(context);
            for (const auto& cert : impl->settings->extraCas) {
                X509_STORE_add_cert(store, cert.get());
            }
            ERR_clear_error();
        }
        return CURLE_OK;
    }

    // `requestBody` only has to live through this call: curl reads it during Run().
    void Perform(std::optional<std::string_view> requestBody) {
        ClearResponse();
        detail::ThreadTransport* transport = detail::TransportFor(settings);
        if (transport == nullptr) {
            NoteFailure(TransportFailure::Other, "no transfer handle");
            return;
        }
        std::unique_lock inUse(transport->inUse);
        transport->lastGate = detail::GateAccess::Id(*gate);
        easy = transport->easy;
        multi = transport->multi;
        curl_easy_reset(easy);
        curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
        if (CURLSH* share = settings->share->Share()) {
            curl_easy_setopt(easy, CURLOPT_SHARE, share);
        }
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        // The service speaks HTTP/1.1; header names are matched in any case all the same.
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        // The trust store comes whole from OnSslContext; curl is to read no bundle itself.
        curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Impl::OnSslContext);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
        // A kept connection the server has closed in the meantime makes curl send again on a
        // fresh one. That is harmless for a GET, but a POST may have been acted on before the
        // connection broke (a message sent twice), so anything but GET and HEAD goes out on
        // a connection of its own, which curl never retries.
        if (method != "GET" && method != "HEAD") {
            curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        }
        // An explicit empty proxy also keeps curl from picking one up from the environment.
        curl_easy_setopt(easy, CURLOPT_PROXY, settings->proxy.c_str());
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(settings->setupLimitMs));

        // A body goes out with POST semantics under the caller's method name; GET without
        // one stays a plain GET (an empty text body on GET sends nothing).
        const bool withBody = requestBody
                                  ? (!requestBody->empty() || (method != "GET" && method != "HEAD"))
                                  : method == "POST";
        if (withBody) {
            const std::string_view bytes = requestBody.value_or(std::string_view());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(bytes.size()));
            // Never a null pointer: curl would then read the body from its read callback.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bytes.empty() ? "" : bytes.data());
            if (method != "POST") {
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
            }
        } else if (method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if (method != "GET") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        }

        curl_slist* list = nullptr;
        for (const auto& [name, value] : headers) {
            list = curl_slist_append(list, (name + ": " + value).c_str());
        }
        // Only the caller's headers go out: no "Expect: 100-continue" round trip, and none of
        // the Accept or Content-Type lines curl would add by itself.
        for (const char* name : {"Expect", "Accept", "Content-Type"}) {
            if (!HasHeader(name)) {
                list = curl_slist_append(list, (std::string(name) + ":").c_str());
            }
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Impl::OnPrereq);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        errorBuffer[0] = '\0';
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);

        const bool ok = Run();
        if (ok) {
            long code = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
            status = static_cast<int>(code);
        }
        // The handle outlives this request: it must keep no pointer into it (buffers, the
        // body, the header list) once the exchange is over.
        curl_easy_reset(easy);
        curl_slist_free_all(list);
        easy = nullptr;
        multi = nullptr;
        if (!ok) {
            const TransportFailure why = failure;
            std::string message = failureMessage;
            const bool wentOut = connected;
            std::string partial = std::move(body);
            ClearResponse();
            requestWentOut = wentOut;
            partialBody = std::move(partial);
            failure = why == TransportFailure::None ? TransportFailure::Other : why;
            failureMessage = message.empty() ? "transfer failed" : std::move(message);
        }
    }

    // Remembers why the transfer ended without a response.
    void NoteFailure(TransportFailure why, std::string message) {
        failure = why;
        failureMessage = std::move(message);
    }

    void NoteCurlFailure(CURLcode code) {
        std::string message = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
        const bool viaProxy = !settings->proxy.empty();
        switch (code) {
            case CURLE_COULDNT_RESOLVE_PROXY:
                return NoteFailure(TransportFailure::ProxyFailed, std::move(message));
            case CURLE_COULDNT_CONNECT:
                return NoteFailure(
                    viaProxy ? TransportFailure::ProxyFailed : TransportFailure::Refused,
                    std::move(message));
            case CURLE_COULDNT_RESOLVE_HOST:
                return NoteFailure(TransportFailure::HostNotFound, std::move(message));
            case CURLE_OPERATION_TIMEDOUT:
                return NoteFailure(TransportFailure::TimedOut, std::move(message));
            case CURLE_PEER_FAILED_VERIFICATION: {
                // A chain OpenSSL refused fails the handshake, and curl then reports OpenSSL's
                // reason. curl checks the host name itself once the handshake is through,
                // before it reads the chain's result: that result is then still curl's initial
                // "not read" (1), or OK, or OpenSSL's own name mismatch where curl hands it the
                // name. Any of those means the chain was trusted and the name was wrong.
                long chainResult = 0;
                curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &chainResult);
                constexpr long kCurlResultNotRead = 1;
                const bool nameOnly = chainResult == X509_V_OK ||
                                      chainResult == kCurlResultNotRead ||
                                      chainResult == X509_V_ERR_HOSTNAME_MISMATCH ||
                                      chainResult == X509_V_ERR_IP_ADDRESS_MISMATCH;
                return NoteFailure(nameOnly ? TransportFailure::CertificateNameMismatch
                                            : TransportFailure::CertificateUntrusted,
                                   std::move(message));
            }
            case CURLE_ABORTED_BY_CALLBACK:
                return NoteFailure(
                    gate->Allowed() ? TransportFailure::Other : TransportFailure::Aborted,
                    std::move(message));
            default:
                if (viaProxy && code == CURLE_RECV_ERROR) {
                    long proxyStatus = 0;
                    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &proxyStatus);
                    if (proxyStatus >= 300) {
                        return NoteFailure(TransportFailure::ProxyFailed, std::move(message));
                    }
                }
                return NoteFailure(TransportFailure::Other, std::move(message));
        }
    }

    // Drives the transfer; true when it completed. Runs on the multi interface so that an
    // abort can wake the wait at once and the stall limits can be checked between events.
    bool Run() {
        connected = false;
        lastDown = lastUp = 0;
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
            return false;
        }
        bool ok = false;
        if (detail::GateAccess::Enter(*gate, multi)) {
            ok = Loop();
            detail::GateAccess::Leave(*gate, multi);
        } else {
            NoteFailure(TransportFailure::Aborted, "transfer refused after shutdown");
        }
        curl_multi_remove_handle(multi, easy);
        return ok;
    }

    bool Loop() {
        for (;;) {
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                return false;
            }
            if (running == 0) {
                int left = 0;
                while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                    if (msg->msg == CURLMSG_DONE) {
                        if (msg->data.result != CURLE_OK) NoteCurlFailure(msg->data.result);
                        return msg->data.result == CURLE_OK;
                    }
                }
                return false;
            }
            if (!gate->Allowed()) {
                NoteFailure(TransportFailure::Aborted, "transfer aborted at shutdown");
                return false;
            }
            // The poll returns at curl's own timers (the connect time-out) and when an abort
            // wakes it, so only the stall watch needs a bound here: a reply the server holds
            // back (a long poll) costs no wakeups while it waits.
            int waitMs = kLongestPollMs;
            const int stallLimitMs = settings->stallLimitMs;
            if (connected && stallLimitMs > 0) {
                auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(
                                SteadyClock::now() - lastActivity)
                                .count();
                if (idle >= stallLimitMs) {
                    NoteFailure(TransportFailure::TimedOut, "no data moved within the time limit");
                    return false;
                }
                waitMs = static_cast<int>(std::min<long long>(waitMs, stallLimitMs - idle));
            }
            if (curl_multi_poll(multi, nullptr, 0, std::max(waitMs, 1), nullptr) != CURLM_OK) {
                return false;
            }
        }
    }
};

HttpRequest::HttpRequest(TransferGate& gate) : impl_(std::make_unique<Impl>(gate)) {}
HttpRequest::~HttpRequest() = default;
HttpRequest::HttpRequest(HttpRequest&&) noexcept = default;
HttpRequest& HttpRequest::operator=(HttpRequest&&) noexcept = default;

bool HttpRequest::IsReady() const {
    return impl_ && impl_->ready;
}

std::string HttpRequest::ResponseText() const {
    return ReplaceInvalidUtf8(ResponseBody());
}

const std::string& HttpRequest::ResponseBody() const {
    static const std::string empty;
    return impl_ ? impl_->body : empty;
}

int HttpRequest::StatusCode() const {
    return impl_ ? impl_->status : 0;
}

TransportFailure HttpRequest::Failure() const {
    return impl_ ? impl_->failure : TransportFailure::Other;
}

const std::string& HttpRequest::FailureMessage() const {
    static const std::string none;
    return impl_ ? impl_->failureMessage : none;
}

bool HttpRequest::RequestWentOut() const {
    return impl_ && (impl_->requestWentOut || impl_->status != 0);
}

const std::string& HttpRequest::PartialBody() const {
    static const std::string none;
    return impl_ ? impl_->partialBody : none;
}

void HttpRequest::Open(std::string_view address) {
    Open("GET", address);
}

void HttpRequest::Open(std::string_view method, std::string_view address) {
    if (!IsReady()) {
        return;
    }
    impl_->method = method.empty() ? "GET" : std::string(method);
    impl_->address =
        StartsWithNoCase(address, "http") ? std::string(address) : "http://" + std::string(address);
    impl_->headers.clear();
    impl_->ClearResponse();
}

const std::string& HttpRequest::Address() const {
    static const std::string empty;
    return impl_ ? impl_->address : empty;
}

void HttpRequest::SetHeaders(std::string_view block) {
    for (const std::string& line : SplitText(block, "\r\n")) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        SetRequestHeader(Trim(std::string_view(line).substr(0, colon)),
                         Trim(std::string_view(line).substr(colon + 1)));
    }
}

void HttpRequest::SetCookies(std::string_view cookieText) {
    SetRequestHeader("Cookie", cookieText);
}

void HttpRequest::SetRequestHeader(std::string_view name, std::string_view value) {
    // Header lines are built from these; a line break inside would start a header of its own.
    if (!IsReady() || name.empty() || name.find_first_of("\r\n") != std::string_view::npos ||
        value.find_first_of("\r\n") != std::string_view::npos) {
        return;
    }
    impl_->SetHeader(name, value);
}

void HttpRequest::SendTextBody(std::string_view body) {
    if (IsReady()) {
        impl_->Perform(body);
    }
}

void HttpRequest::SendBytes(std::string_view bytes) {
    if (IsReady()) {
        impl_->Perform(bytes);
    }
}

void HttpRequest::SendBytes() {
    if (IsReady()) {
        impl_->Perform(std::nullopt);
    }
}

std::string HttpRequest::GetResponseHeader(std::string_view name) const {
    if (!impl_) {
        return {};
    }
    for (const std::string& line : impl_->headerLines) {
        const auto colon = line.find(':');
        if (colon != std::string::npos &&
            EqualsNoCase(Trim(std::string_view(line).substr(0, colon)), name)) {
            return Trim(std::string_view(line).substr(colon + 1));
        }
    }
    return {};
}

std::string HttpRequest::GetAllResponseHeaders() const {
    std::string all;
    if (!impl_) {
        return all;
    }
    for (const std::string& line : impl_->headerLines) {
        if (!all.empty()) {
            all += "\r\n";
        }
        all += line;
    }
    return all;
}

std::string HttpRequest::ResponseCookies() const {
    return CookiesFromHeaders(GetAllResponseHeaders());
}

}  // namespace wxp::net
