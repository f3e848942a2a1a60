/*
 * Checks that ClientHeaderBlock and JsonHeaderBlock produce the exact header lines, in order, that
 * reach the server. A local raw HTTPS server answers each request with a fixed reply and keeps the
 * head it received. HeaderLines splits that head into lines, and each test compares them to the
 * expected list.
 */
#include "wechat/client_headers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loopback_https.h"
#include "net/http_request.h"
#include "net/transfer_gate.h"

namespace wxp::wechat {
namespace {

const std::string kUserAgent =
    "User-Agent: Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/51.0.2704.63 Safari/537.36";
const std::string kFormType = "Content-Type: application/x-www-form-urlencoded";

// The header lines of a request head as they arrived, without the request line.
std::vector<std::string> HeaderLines(const std::string& head) {
    std::vector<std::string> lines;
    // The first CRLF ends the request line, so collecting starts after it.
    size_t at = head.find("\r\n");
    while (at != std::string::npos) {
        const size_t next = head.find("\r\n", at + 2);
        // A middle line runs to the next CRLF: for "R\r\nA: 1\r\nB", at=1 and next=7 give
        // substr(3, 4) = "A: 1". The last piece runs to the end of head, so a head ending in CRLF
        // would add an empty line.
        lines.push_back(head.substr(at + 2, next == std::string::npos ? next : next - at - 2));
        at = next;
    }
    return lines;
}

// The service sees the header lines of its own web client, in that client's order: what the
// caller names stays as given, the rest is added after it.
TEST(ClientHeaders, CompleteTheCallersBlockOnTheWire) {
    // Content-Length 2 matches the "ok" body that each case asserts before it reads the head.
    net::testing::RawHttpsServer raw(
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    // The Host line carries the server's port and comes first in every expected list.
    const std::string host = "Host: a.localhost:" + std::to_string(raw.Port());
    const std::string url = raw.Url("/cgi-bin/mmwebwx-bin/login?uuid=x&r=1");
    struct Case {
        std::string name;
        std::string block;
        std::vector<std::string> sent;
    } cases[] = {
        {"no block: every default, the address as Referer",
         "",
         {host, "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn", kUserAgent, kFormType}},
        {"a Referer alone gains the four other defaults after it",
         "Referer: https://wx.localhost/",
         {host, "Referer: https://wx.localhost/", "Accept: */*", "Accept-Language: zh-cn",
          kUserAgent, kFormType}},
        {"a line of the caller's replaces its default",
         "Content-Type: application/json;charset=UTF-8",
         {host, "Content-Type: application/json;charset=UTF-8", "Accept: */*", "Referer: " + url,
          "Accept-Language: zh-cn", kUserAgent}},
        {"names are looked for as written: a lower-case accept is replaced by the default",
         "accept: text/html",
         {host, "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn", kUserAgent, kFormType}},
    };
    // One gate serves every request in the loop.
    net::TransferGate gate;
    for (const auto& c : cases) {
        net::HttpRequest request(gate);
        request.Open(url);
        request.SetHeaders(ClientHeaderBlock(c.block, url));
        request.SendTextBody();
        // ASSERT ends the loop on a failed exchange, so a later case never compares a head left
        // over from an earlier request.
        ASSERT_EQ(request.ResponseText(), "ok") << c.name;
        EXPECT_EQ(HeaderLines(raw.LastHead()), c.sent) << c.name;
    }
}

TEST(ClientHeaders, JsonRequestsGoOutWithSixHeadersNamingTheWebHost) {
    net::testing::RawHttpsServer raw(
        "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    const std::string webHost = "a.localhost:" + std::to_string(raw.Port());
    net::TransferGate gate;
    net::HttpRequest request(gate);
    request.Open("POST", "https://" + webHost + "/cgi-bin/mmwebwx-bin/webwxinit?r=1");
    request.SetHeaders(JsonHeaderBlock(webHost));
    request.SendTextBody("{}");
    // Host comes first, then the JSON block in its order, then Content-Length: 2 for "{}".
    const std::vector<std::string> expected = {
        "Host: " + webHost,
        "Connection: keep-alive",
        "Accept: application/json, text/plain, */*",
        kUserAgent,
        "Content-Type: application/json;charset=UTF-8",
        "Referer: https://" + webHost + "/",
        "Content-Length: 2",
    };
    EXPECT_EQ(HeaderLines(raw.LastHead()), expected);
}

}  // namespace
}  // namespace wxp::wechat
