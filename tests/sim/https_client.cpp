/*
 * Makes one HTTPS request with libcurl per HttpCall, verifying the server against the CA text it
 * is given, and gathers the transfer code, status, body and header lines into an HttpResult. The
 * result's helpers pick header values by name, take cookie pairs from Set-Cookie headers and join
 * them into Cookie text for a later call. Between cuts a value out of reply text by its
 * surrounding markers.
 */
#include "https_client.h"

#include <algorithm>
#include <cctype>

namespace wxp::sim::test {
namespace {

// Write callback: appends each chunk to the string given as WRITEDATA and returns the full count,
// since a short count makes libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// Called once per header line, status line and blank closing line included; line ends are stripped
// and the blank line dropped.
size_t CollectHeader(char* data, size_t size, size_t n, void* out) {
    std::string line(data, size * n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) static_cast<std::vector<std::string>*>(out)->push_back(line);
    return size * n;
}

bool StartsWithNoCase(const std::string& line, const std::string& prefix) {
    if (line.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), line.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

}  // namespace

// Matches the name and a colon at the start of each line, ignoring case, and strips leading spaces
// from the value.
std::vector<std::string> HttpResult::Headers(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& line : headerLines) {
        if (StartsWithNoCase(line, name + ":")) {
            std::string v = line.substr(name.size() + 1);
            while (!v.empty() && v.front() == ' ') v.erase(0, 1);
            out.push_back(v);
        }
    }
    return out;
}

std::vector<std::string> HttpResult::SetCookies() const {
    std::vector<std::string> out;
    // Keeps the text before the first semicolon: "a=1; Path=/" gives "a=1".
    for (const auto& v : Headers("Set-Cookie")) out.push_back(v.substr(0, v.find(';')));
    return out;
}

std::string HttpResult::CookieText() const {
    std::string out;
    // Pairs a=1 and b=2 give "a=1; b=2"; no cookies give an empty string.
    for (const auto& pair : SetCookies()) out += (out.empty() ? "" : "; ") + pair;
    return out;
}

HttpResult Perform(const HttpCall& call, const std::string& caPem) {
    HttpResult result;
    CURL* curl = curl_easy_init();
    // CURL_BLOB_COPY makes libcurl keep its own copy of the PEM text.
    curl_blob blob{const_cast<char*>(caPem.data()), caPem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(curl, CURLOPT_URL, call.url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, call.method.c_str());
    if (call.method == "POST") {
        // POSTFIELDS is not copied by libcurl, so call.body must live until curl_easy_perform
        // returns, which it does within this function.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, call.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(call.body.size()));
    } else if (call.method == "OPTIONS") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    }
    curl_slist* headers = nullptr;
    for (const auto& h : call.headers) headers = curl_slist_append(headers, h.c_str());
    if (!call.cookie.empty()) {
        headers = curl_slist_append(headers, ("Cookie: " + call.cookie).c_str());
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.headerLines);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, call.timeoutMs);
    // Stops libcurl from using signals for its timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A transport failure is left in code; status reads 0 when no response arrived.
    result.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}

// Between("a[x]b", "[", "]") gives "x"; right is searched for only after left.
std::string Between(const std::string& text, const std::string& left, const std::string& right) {
    const auto a = text.find(left);
    if (a == std::string::npos) return {};
    const auto start = a + left.size();
    const auto b = text.find(right, start);
    if (b == std::string::npos) return {};
    return text.substr(start, b - start);
}

}  // namespace wxp::sim::test
