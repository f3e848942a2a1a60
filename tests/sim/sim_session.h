#pragma once

// Drives the simulated service through a login with plain HTTP calls, as a browser would,
// and keeps what later calls need.

#include <map>
#include <string>

#include "https_client.h"
#include "sim/service.h"

namespace wxp::sim::test {

class SimSession {
  public:
    explicit SimSession(Service& service) : service_(service) {}

    HttpResult Get(const std::string& url, bool withCookies = true);
    HttpResult Post(const std::string& url, const std::string& body, bool withCookies = true);
    // Stores the reply's cookies; later ones replace earlier ones of the same name.
    void Keep(const HttpResult& result);
    std::string CookieText() const;

    // First visit, jslogin and QR image; returns the uuid.
    std::string RequestQrCode();
    HttpResult Poll(const std::string& uuid);
    // The whole login up to the credential XML, with the phone scanning and confirming.
    bool Login();

    std::string BaseRequest(bool uinAsText = false) const;
    std::string WebUrl(const std::string& endpoint) const;
    std::string SyncKeyText(const std::string& reply) const;

    Service& service_;
    std::map<std::string, std::string> cookies;
    std::string webHost;
    std::string uin, sid, skey, passTicket;  // passTicket as the XML gives it
};

}  // namespace wxp::sim::test
