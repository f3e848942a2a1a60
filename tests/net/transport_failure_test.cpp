#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "loopback_https.h"
#include "net/http_request.h"
#include "net/transfer_gate.h"

namespace wxp::net {
namespace {

using testing::ClosedPort;
using testing::HttpsServer;
using testing::HttpsUrl;
using testing::ScopedNetworkSettings;
using testing::TestIdentity;

// Why an exchange brought no response is what the user is told ("连接被拒绝", "证书不受信任",
// ...), so each kind of failure must come out as itself and carry the transport's words, while
// an answer, even an error status, is no failure at all.
TEST(TransportFailure, EachFailureIsNamed) {
    TestIdentity();  // trusts the test CA
    TransferGate gate;
    HttpsServer trusted;
    HttpsServer stranger(sim::MakeTlsIdentity({"a.localhost"}));  // signed by an unknown CA
    for (auto* server : {&trusted, &stranger}) {
        server->server().Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("body", "text/plain");
        });
        server->server().Get(
            "/error", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
        server->Start();
    }
    struct Case {
        const char* name;
        std::string url;
        std::string proxy;
        TransportFailure failure;
    } cases[] = {
        {"nothing listens", HttpsUrl("a.localhost", ClosedPort(), "/"), "",
         TransportFailure::Refused},
        {"no such host", "https://no-such-host.invalid/", "", TransportFailure::HostNotFound},
        {"certificate from an unknown CA", stranger.Url("/"), "",
         TransportFailure::CertificateUntrusted},
        {"trusted certificate for another name", HttpsUrl("c.localhost", trusted.Port(), "/"), "",
         TransportFailure::CertificateNameMismatch},
        {"proxy down", trusted.Url("/"), "127.0.0.1:" + std::to_string(ClosedPort()),
         TransportFailure::ProxyFailed},
        {"plain HTTP to a TLS port", "a.localhost:" + std::to_string(trusted.Port()), "",
         TransportFailure::Other},
        {"an answer", trusted.Url("/"), "", TransportFailure::None},
        {"an error status", trusted.Url("/error"), "", TransportFailure::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ScopedNetworkSettings> viaProxy;
        if (!c.proxy.empty()) viaProxy.emplace(NetworkSettings{.proxy = c.proxy});
        HttpRequest request(gate);
        request.Open(c.url);
        request.SendTextBody();
        EXPECT_EQ(request.Failure(), c.failure) << request.FailureMessage();
        EXPECT_EQ(request.FailureMessage().empty(), c.failure == TransportFailure::None)
            << request.FailureMessage();
    }

    // A failure is forgotten by the next exchange of the same object.
    HttpRequest request(gate);
    request.Open(stranger.Url("/"));
    request.SendTextBody();
    ASSERT_EQ(request.Failure(), TransportFailure::CertificateUntrusted);
    request.Open(trusted.Url("/"));
    request.SendTextBody();
    EXPECT_EQ(request.Failure(), TransportFailure::None);
    EXPECT_EQ(request.FailureMessage(), "");
}

}  // namespace
}  // namespace wxp::net
