#pragma once

// Plain libcurl calls for the simulated service's tests: deliberately not the program's own
// HTTP layer, so that the service is checked independently of it.

#include <curl/curl.h>

#include <string>
#include <vector>

namespace wxp::sim::test {

struct HttpResult {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::vector<std::string> headerLines;  // raw, without line ends
    std::string body;

    // The first name=value pair of every Set-Cookie header, in order.
    std::vector<std::string> SetCookies() const;
    // "; "-joined Cookie header text of SetCookies().
    std::string CookieText() const;
    std::vector<std::string> Headers(const std::string& name) const;  // values, case-insensitive
};

struct HttpCall {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string cookie;
    std::string body;
    long timeoutMs = 10000;
};

HttpResult Perform(const HttpCall& call, const std::string& caPem);

// Text between `left` and the next `right`; empty when either is missing.
std::string Between(const std::string& text, const std::string& left, const std::string& right);

}  // namespace wxp::sim::test
