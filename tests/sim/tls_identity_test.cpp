/*
 * Shows that a TLS identity made for a set of names lets an httplib HTTPS server pass curl's
 * verification for each of those names, with the identity's CA as the only trusted one. A name
 * outside the set is refused, and so is the CA of a second identity.
 */
#include "sim/tls_identity.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

namespace {

// This is curl's write callback: it appends size * n bytes to the string and returns that count,
// which tells curl that all the bytes were taken.
size_t Collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// Fetches url, trusting only `caPem`; returns the curl result code.
CURLcode Fetch(const std::string& url, const std::string& caPem, std::string& body) {
    CURL* curl = curl_easy_init();
    // CURL_BLOB_COPY makes curl keep its own copy of the PEM.
    curl_blob blob{const_cast<char*>(caPem.data()), caPem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return rc;
}

TEST(TlsIdentity, ServesVerifiedHttpsForEachNameAndOnlyThoseNames) {
    auto id = wxp::sim::MakeTlsIdentity({"login.localhost", "wx.localhost"});
    const wxp::sim::CertificatePtr cert = wxp::sim::ParseCertificatePem(id.serverCertPem);
    const wxp::sim::PrivateKeyPtr key = wxp::sim::ParseKeyPem(id.serverKeyPem);
    ASSERT_NE(cert, nullptr);
    ASSERT_NE(key, nullptr);
    httplib::SSLServer server(cert.get(), key.get());
    ASSERT_TRUE(server.is_valid());
    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hello", "text/plain");
    });
    // Binding before listening gives the port that the URLs need before the server thread runs.
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });

    const std::string suffix = ":" + std::to_string(port) + "/";
    std::string body;
    EXPECT_EQ(Fetch("https://wx.localhost" + suffix, id.caCertPem, body), CURLE_OK);
    EXPECT_EQ(body, "hello");
    body.clear();
    EXPECT_EQ(Fetch("https://login.localhost" + suffix, id.caCertPem, body), CURLE_OK);
    // A name the certificate does not carry, and a CA that did not sign it, are refused.
    EXPECT_EQ(Fetch("https://other.localhost" + suffix, id.caCertPem, body),
              CURLE_PEER_FAILED_VERIFICATION);
    auto stranger = wxp::sim::MakeTlsIdentity({"wx.localhost"});
    EXPECT_EQ(Fetch("https://wx.localhost" + suffix, stranger.caCertPem, body),
              CURLE_PEER_FAILED_VERIFICATION);

    // stop makes listen_after_bind return, so the join does not wait forever.
    server.stop();
    thread.join();
}

}  // namespace
