#include "wechat/endpoints.h"

#include "data/text.h"

namespace wxp::wechat {

std::string WebHostFromRedirect(std::string_view redirectUrl) {
    return ExtractBetween(redirectUrl, "//", "/");
}

std::string PushHostOf(const Endpoints& endpoints, std::string_view webHost) {
    return endpoints.PushHostPrefix + std::string(webHost);
}

std::string FileHostOf(const Endpoints& endpoints, std::string_view webHost) {
    return endpoints.FileHostPrefix + std::string(webHost);
}

std::string JsonHeaderBlock(std::string_view webHost) {
    const std::string host(webHost);
    return "Host: " + host +
           "\r\nConnection: keep-alive"
           "\r\nAccept: application/json, text/plain, */*"
           "\r\nUser-Agent: Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 (KHTML, like Gecko) "
           "Chrome/51.0.2704.63 Safari/537.36"
           "\r\nContent-Type: application/json;charset=UTF-8"
           "\r\nReferer: https://" +
           host + "/";
}

}  // namespace wxp::wechat
