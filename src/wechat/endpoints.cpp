#include "wechat/endpoints.h"

#include <algorithm>

#include "data/text.h"

namespace wxp::wechat {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return out;
}

// The host name of `host` in lower case, its port cut off; empty when it holds anything a host
// name cannot (a user part, a path, a second colon, a port that is not digits).
std::string HostName(std::string_view host) {
    const std::size_t colon = host.find(':');
    if (colon != std::string_view::npos) {
        const std::string_view port = host.substr(colon + 1);
        if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos) {
            return {};
        }
        host = host.substr(0, colon);
    }
    if (host.empty() || host.front() == '.' || host.back() == '.') return {};
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!ok) return {};
    }
    return Lower(host);
}

bool IsAddress(std::string_view name) {
    return name.find_first_not_of("0123456789.") == std::string_view::npos;
}

// The domain a configured host stands for: the host without its first label, as long as that
// leaves a name of two labels (or "localhost"); otherwise the host itself.
std::string DomainOf(std::string_view configuredHost) {
    const std::string name = HostName(configuredHost);
    if (name.empty() || IsAddress(name)) return name;
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos) return name;
    const std::string parent = name.substr(dot + 1);
    if (parent == "localhost" || parent.find('.') != std::string::npos) return parent;
    return name;
}

bool Under(std::string_view name, std::string_view domain) {
    if (domain.empty()) return false;
    if (name == domain) return true;
    return name.size() > domain.size() && name.ends_with(domain) &&
           name[name.size() - domain.size() - 1] == '.';
}

}  // namespace

bool HostAllowed(const Endpoints& endpoints, std::string_view host) {
    const std::string name = HostName(host);
    if (name.empty()) return false;
    for (const std::string& domain : endpoints.AllowedDomains) {
        std::string_view d = domain;
        while (!d.empty() && d.front() == '.') d.remove_prefix(1);
        if (Under(name, Lower(d))) return true;
    }
    for (const std::string* configured :
         {&endpoints.LoginHost, &endpoints.QrImageHost, &endpoints.DefaultWebHost}) {
        if (Under(name, DomainOf(*configured))) return true;
    }
    return false;
}

std::string WebHostFromRedirect(std::string_view redirectUrl) {
    return ExtractBetween(redirectUrl, "//", "/");
}

std::string LoginAddress(std::string_view qrImageHost, std::string_view uuid) {
    return "https://" + std::string(qrImageHost) + "/l/" + std::string(uuid);
}

std::string PushHostOf(const Endpoints& endpoints, std::string_view webHost) {
    return endpoints.PushHostPrefix + std::string(webHost);
}

std::string FileHostOf(const Endpoints& endpoints, std::string_view webHost) {
    return endpoints.FileHostPrefix + std::string(webHost);
}

}  // namespace wxp::wechat
