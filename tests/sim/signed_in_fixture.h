/*
 * Runs the simulated service with 50 ms login and sync-check holds and signs a SimSession in
 * before each test. It also offers the web page's requests as helpers. SetUp builds the service
 * from the virtual Options, starts it, then logs the session in. Every helper reads the host, sid,
 * skey, pass ticket and cookies that Login left, so none works before SetUp has passed. JSON
 * requests go through the session's Post, while Upload builds a multipart body and calls Perform
 * itself.
 */
#pragma once

// A test fixture: the service with short long polls, a browser-like session signed in to it, and
// the session's requests as the web page makes them.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "https_client.h"
#include "sim/service.h"
#include "sim_session.h"

namespace wxp::sim::test {

// Gives the lowercase hex of the MD5 of `bytes`. EVP_Digest sets `n` to the digest length, 16 for
// MD5, and each byte becomes two hex digits, so the result has 32 characters. `buf` holds the two
// digits plus the terminator that snprintf writes.
inline std::string Md5(const std::string& bytes) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_md5(), nullptr);
    std::string out;
    char buf[3];
    for (unsigned int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", d[i]);
        out += buf;
    }
    return out;
}

// One webwxuploadmedia request as the web page lays it out.
struct UploadForm {
    std::string whole;  // the file; its size and (unless `md5` is given) its MD5 go in the request
    std::string part;   // the bytes this request carries
    long long clientMediaId = 1600000000000;
    // Upload adds the chunks and chunk fields only when chunks is 0 or more, so the default of -1
    // sends a form without them.
    int chunks = -1;  // with `chunk`: one chunk of a chunked upload
    int chunk = -1;
    // When empty, Upload sends the MD5 of `whole` instead.
    std::string md5;
    std::string ticket;  // the data ticket; the session's cookie when empty
};

class SignedInSimTest : public ::testing::Test {
  protected:
    using Json = nlohmann::ordered_json;

    // What the service starts with; a fixture adds its own settings.
    virtual ServiceOptions Options() {
        ServiceOptions o;
        o.loginPollHold = std::chrono::milliseconds(50);
        o.syncCheckHold = std::chrono::milliseconds(50);
        return o;
    }

    void SetUp() override {
        // Options is called here and not in a constructor, so a derived fixture's override is the
        // one used.
        service = std::make_unique<Service>(Options());
        ASSERT_TRUE(service->Start());
        s = std::make_unique<SimSession>(*service);
        ASSERT_TRUE(s->Login());
    }

    // Only this request sends Uin as text; the other helpers send it as a number.
    HttpResult Init() {
        return s->Post(s->WebUrl("webwxinit?r=1985536057&lang=zh_CN&pass_ticket=" + s->passTicket),
                       "{" + s->BaseRequest(true) + "}");
    }

    // One webwxsync with the pairs of `key` (SyncKeyText's form).
    HttpResult Sync(const std::string& key) {
        // BaseRequest yields a bare "BaseRequest" member, so it is wrapped in braces to parse as
        // an object. The loop splits `key` at each '|' and each pair at its '_'. For example,
        // "1_100|2_200" becomes List [{Key 1, Val 100}, {Key 2, Val 200}] with Count 2, and an
        // empty key gives an empty list with Count 0.
        Json body = Json::parse("{" + s->BaseRequest() + "}");
        Json list = Json::array();
        std::size_t pos = 0;
        while (pos < key.size()) {
            auto bar = key.find('|', pos);
            // The last pair has no '|' after it, so it runs to the end of `key`.
            if (bar == std::string::npos) bar = key.size();
            const std::string pair = key.substr(pos, bar - pos);
            const auto us = pair.find('_');
            list.push_back({{"Key", std::stoll(pair.substr(0, us))},
                            {"Val", std::stoll(pair.substr(us + 1))}});
            pos = bar + 1;
        }
        body["SyncKey"] = {{"Count", list.size()}, {"List", list}};
        body["rr"] = 1441123456;
        return s->Post(s->WebUrl("webwxsync?sid=" + s->sid + "&skey=" + s->skey +
                                 "&lang=zh_CN&pass_ticket=" + s->passTicket),
                       body.dump());
    }

    HttpResult SendText(const std::string& to, const std::string& text) {
        // Each endpoint ends in '?' or '&' so that SendMessage can append pass_ticket. The fixed
        // id serves as both LocalID and ClientMsgId.
        return SendMessage("webwxsendmsg?", {{"Type", 1}, {"Content", text}}, to,
                           "16000000000001234");
    }

    HttpResult SendImage(const std::string& mediaId, const std::string& to) {
        return SendMessage("webwxsendmsgimg?fun=async&f=json&", {{"Type", 3}, {"MediaId", mediaId}},
                           to, "16000000000005678");
    }

    HttpResult Upload(const UploadForm& form) {
        const std::string boundary = "----WebKitFormBoundaryRVBoUr68fsPbK733";
        // TotalLen and DataLen are both the size of `whole`, and StartPos stays 0, even when the
        // form carries only one chunk in `part`.
        Json request = {{"UploadType", 2},
                        {"BaseRequest", Json::parse("{" + s->BaseRequest() + "}")["BaseRequest"]},
                        {"ClientMediaId", form.clientMediaId},
                        {"TotalLen", form.whole.size()},
                        {"StartPos", 0},
                        {"DataLen", form.whole.size()},
                        {"MediaType", 4},
                        {"FromUserName", std::string(sample::kSelf)},
                        {"ToUserName", std::string(sample::kFriendLin)},
                        {"FileMd5", form.md5.empty() ? Md5(form.whole) : form.md5}};
        std::string body;
        // Appends one form-data part ending in CRLF. With isFile, the part also names send.png and
        // a PNG content type.
        auto part = [&](const std::string& name, const std::string& value, bool isFile = false) {
            body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"" +
                    (isFile ? "; filename=\"send.png\"\r\nContent-Type: image/png" : "") +
                    "\r\n\r\n" + value + "\r\n";
        };
        part("id", "WU_FILE_0");
        part("name", "send.png");
        part("type", "image/png");
        part("lastModifiedDate", "Mon Jun 13 2016 19:58:34 GMT+0800");
        part("size", std::to_string(form.whole.size()));
        if (form.chunks >= 0) {
            part("chunks", std::to_string(form.chunks));
            part("chunk", std::to_string(form.chunk));
        }
        part("mediatype", "pic");
        part("uploadmediarequest", request.dump());
        // cookies.at throws std::out_of_range if no ticket is given and the session holds no such
        // cookie.
        part("webwx_data_ticket",
             form.ticket.empty() ? s->cookies.at("webwx_data_ticket") : form.ticket);
        // A form field: the page sends the ticket decoded, though the service takes it either way.
        part("pass_ticket", UrlDecode(s->passTicket));
        part("filename", form.part, true);
        body += "--" + boundary + "--\r\n";
        HttpCall call;
        call.method = "POST";
        // The upload goes to the "file." host and leaves call.cookie unset. Unlike Post, it
        // therefore sends no Cookie header, and the ticket travels only in the form.
        call.url = "https://file." + s->webHost + "/cgi-bin/mmwebwx-bin/webwxuploadmedia?f=json";
        call.headers = {"Content-Type: multipart/form-data; boundary=" + boundary};
        call.body = body;
        return Perform(call, service->CaPem());
    }

    std::unique_ptr<Service> service;
    std::unique_ptr<SimSession> s;

  private:
    // `msg` is taken by value, so the caller's type-specific fields get the sender, recipient and
    // ids added before they are spliced into the body text with Scene 0.
    HttpResult SendMessage(const std::string& endpoint, Json msg, const std::string& to,
                           const std::string& id) {
        msg["FromUserName"] = std::string(sample::kSelf);
        msg["ToUserName"] = to;
        msg["LocalID"] = id;
        msg["ClientMsgId"] = id;
        return s->Post(s->WebUrl(endpoint + "pass_ticket=" + s->passTicket),
                       "{" + s->BaseRequest() + ",\"Msg\":" + msg.dump() + ",\"Scene\":0}");
    }

    // Turns each "%XX" into the byte with hex value XX and copies every other character unchanged;
    // '+' stays '+'.
    static std::string UrlDecode(const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size()) {
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += text[i];
            }
        }
        return out;
    }
};

}  // namespace wxp::sim::test
