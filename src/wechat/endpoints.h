#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wxp::wechat {

// Where the web service lives, from configuration. Hosts may carry a port
// ("wx.localhost:8443"); every address is "https://" + host + path.
struct Endpoints {
    std::string LoginHost;       // jslogin and the login-state poll
    std::string QrImageHost;     // "/qrcode/" + uuid
    std::string DefaultWebHost;  // first visit, jslogin's redirect_uri, the poll's Referer
    std::string PushHostPrefix;  // a first label ending in ".", put before the web host
    std::string FileHostPrefix;  // likewise, for the media-upload host
    // Domains a login may send the session to, besides the domains of the configured hosts
    // (see HostAllowed). Lower case, without a leading dot.
    std::vector<std::string> AllowedDomains;
};

// True when `host` (a host name, possibly with ":" and a port) is made only of letters, digits,
// "-" and "." and lies in one of the AllowedDomains or in the domain of a configured host (the
// host without its first label: "wx.qq.com" for "login.wx.qq.com"). Every name under
// "localhost" is this machine, so a configured host there allows all of localhost.
bool HostAllowed(const Endpoints& endpoints, std::string_view host);

// The web host of a confirmed login: the text between the first "//" of the redirect address
// and the next "/"; empty when either is missing.
std::string WebHostFromRedirect(std::string_view redirectUrl);

// The address a phone scans to reach the login of `uuid`: "https://" + QR image host + "/l/" +
// uuid. The uuid goes in as it is: a login keeps only one made of the service's own characters
// (see PlainUuid).
std::string LoginAddress(std::string_view qrImageHost, std::string_view uuid);

// The sync-check host and the media-upload host of a web host.
std::string PushHostOf(const Endpoints& endpoints, std::string_view webHost);
std::string FileHostOf(const Endpoints& endpoints, std::string_view webHost);

}  // namespace wxp::wechat
