// What the simulated service enforces as the real one does: how often each kind of action may
// come (a token bucket per kind, answered with 1205 when empty), how much one upload request may
// carry, chunked uploads put together and checked, and MediaIds that live as long as the login.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "https_client.h"
#include "sim/service.h"
#include "sim_session.h"

namespace wxp::sim::test {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

constexpr std::string_view kBoundary = "----WebKitFormBoundaryRVBoUr68fsPbK733";

std::string Md5(const std::string& bytes) {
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

std::string Bytes(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 + i / 977);
    return bytes;
}

int RetOf(const HttpResult& reply) {
    const Json j = Json::parse(reply.body, nullptr, false);
    if (!j.is_object() || !j.contains("BaseResponse")) return -9999;
    return j["BaseResponse"]["Ret"].get<int>();
}

class SimLimitsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ServiceOptions o;
        o.loginPollHold = 50ms;
        o.syncCheckHold = 50ms;
        // The buckets' time moves only when the test moves it.
        o.clock = [this] { return std::chrono::steady_clock::time_point(elapsed.load()); };
        service = std::make_unique<Service>(o);
        ASSERT_TRUE(service->Start());
        s = std::make_unique<SimSession>(*service);
        ASSERT_TRUE(s->Login());
    }

    void Advance(std::chrono::milliseconds by) { elapsed.store(elapsed.load() + by); }

    HttpResult SendText(const std::string& text) {
        Json msg = {{"Type", 1},
                    {"Content", text},
                    {"FromUserName", std::string(sample::kSelf)},
                    {"ToUserName", std::string(sample::kFriendLin)},
                    {"LocalID", "16000000000001234"},
                    {"ClientMsgId", "16000000000001234"}};
        return s->Post(s->WebUrl("webwxsendmsg?pass_ticket=" + s->passTicket),
                       "{" + s->BaseRequest() + ",\"Msg\":" + msg.dump() + ",\"Scene\":0}");
    }

    HttpResult SendImage(const std::string& mediaId, const std::string& to) {
        Json msg = {{"Type", 3},
                    {"MediaId", mediaId},
                    {"FromUserName", std::string(sample::kSelf)},
                    {"ToUserName", to},
                    {"LocalID", "16000000000005678"},
                    {"ClientMsgId", "16000000000005678"}};
        return s->Post(s->WebUrl("webwxsendmsgimg?fun=async&f=json&pass_ticket=" + s->passTicket),
                       "{" + s->BaseRequest() + ",\"Msg\":" + msg.dump() + ",\"Scene\":0}");
    }

    // One upload request for `file` (the whole of `bytes`, or one chunk of it when `chunk` is
    // given), as the web page lays it out.
    HttpResult Upload(const std::string& bytes, const std::string& file, long long clientMediaId,
                      int chunks = -1, int chunk = -1, const std::string& md5 = {}) {
        Json request = {{"UploadType", 2},
                        {"BaseRequest", Json::parse("{" + s->BaseRequest() + "}")["BaseRequest"]},
                        {"ClientMediaId", clientMediaId},
                        {"TotalLen", bytes.size()},
                        {"StartPos", 0},
                        {"DataLen", bytes.size()},
                        {"MediaType", 4},
                        {"FromUserName", std::string(sample::kSelf)},
                        {"ToUserName", std::string(sample::kFriendLin)},
                        {"FileMd5", md5.empty() ? Md5(bytes) : md5}};
        std::string body;
        auto part = [&](const std::string& name, const std::string& value, bool isFile = false) {
            body += "--" + std::string(kBoundary) + "\r\nContent-Disposition: form-data; name=\"" +
                    name + "\"" +
                    (isFile ? "; filename=\"send.png\"\r\nContent-Type: image/png" : "") +
                    "\r\n\r\n" + value + "\r\n";
        };
        part("id", "WU_FILE_0");
        part("name", "send.png");
        part("type", "image/png");
        part("lastModifiedDate", "Mon Jun 13 2016 19:58:34 GMT+0800");
        part("size", std::to_string(bytes.size()));
        if (chunks >= 0) {
            part("chunks", std::to_string(chunks));
            part("chunk", std::to_string(chunk));
        }
        part("mediatype", "pic");
        part("uploadmediarequest", request.dump());
        part("webwx_data_ticket", s->cookies.at("webwx_data_ticket"));
        part("pass_ticket", s->passTicket);  // the service takes it encoded or not
        part("filename", file, true);
        body += "--" + std::string(kBoundary) + "--\r\n";
        HttpCall call;
        call.method = "POST";
        call.url = "https://file." + s->webHost + "/cgi-bin/mmwebwx-bin/webwxuploadmedia?f=json";
        call.headers = {"Content-Type: multipart/form-data; boundary=" + std::string(kBoundary)};
        call.body = body;
        return Perform(call, service->CaPem());
    }

    // The chunks of `bytes` one after the other; the last reply.
    HttpResult UploadInChunks(const std::string& bytes, long long clientMediaId,
                              const std::string& md5 = {}) {
        const int chunks =
            static_cast<int>((bytes.size() + kUploadChunkBytes - 1) / kUploadChunkBytes);
        HttpResult reply;
        for (int i = 0; i < chunks; ++i) {
            reply = Upload(bytes, bytes.substr(i * kUploadChunkBytes, kUploadChunkBytes),
                           clientMediaId, chunks, i, md5);
            if (i + 1 < chunks) {
                EXPECT_EQ(RetOf(reply), 0) << reply.body;
                EXPECT_EQ(Json::parse(reply.body)["MediaId"], "") << "MediaId only at the end";
            }
        }
        return reply;
    }

    std::atomic<std::chrono::steady_clock::duration> elapsed{std::chrono::hours(1)};
    std::unique_ptr<Service> service;
    std::unique_ptr<SimSession> s;
};

TEST_F(SimLimitsTest, EmptiedBucketAnswers1205UntilItRefills) {
    service->SetRateLimit(LimitedAction::TextSend, {.capacity = 2, .perSecond = 0.5});
    EXPECT_EQ(RetOf(SendText("1")), 0);
    EXPECT_EQ(RetOf(SendText("2")), 0);
    EXPECT_EQ(RetOf(SendText("3")), 1205);
    Advance(1s);  // half a token
    EXPECT_EQ(RetOf(SendText("4")), 1205);
    Advance(1s);
    EXPECT_EQ(RetOf(SendText("5")), 0);
    EXPECT_EQ(RetOf(SendText("6")), 1205);
    Advance(1h);  // never more than the capacity
    EXPECT_EQ(RetOf(SendText("7")), 0);
    EXPECT_EQ(RetOf(SendText("8")), 0);
    EXPECT_EQ(RetOf(SendText("9")), 1205);
    std::vector<std::string> sent;
    for (const auto& t : service->SentTexts()) sent.push_back(t.content);
    EXPECT_EQ(sent, (std::vector<std::string>{"1", "2", "5", "7", "8"})) << "a 1205 has no effect";

    // Each kind has its own bucket; an upload counts once for all of its chunks.
    service->SetRateLimit(LimitedAction::Upload, {.capacity = 1, .perSecond = 0});
    const std::string picture = Bytes(1'200'000, 'a');
    const HttpResult whole = UploadInChunks(picture, 1600000000001);
    ASSERT_EQ(RetOf(whole), 0) << whole.body;
    const std::string mediaId = Json::parse(whole.body)["MediaId"];
    EXPECT_EQ(RetOf(SendImage(mediaId, std::string(sample::kFriendLin))), 0);
    // Uploading too often still yields a MediaId, for a placeholder picture.
    const HttpResult limited = Upload(Bytes(1000, 'b'), Bytes(1000, 'b'), 1600000000002);
    EXPECT_EQ(RetOf(limited), 1205);
    const std::string placeholder = Json::parse(limited.body)["MediaId"];
    EXPECT_EQ(RetOf(SendImage(placeholder, std::string(sample::kFriendTom))), 0);
    const auto images = service->SentImages();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_TRUE(images[0].bytes == picture);
    EXPECT_NE(images[1].bytes, Bytes(1000, 'b'));
}

TEST_F(SimLimitsTest, UploadsAreCheckedAndMediaIdsLiveAsLongAsTheLogin) {
    const std::string big = Bytes(kUploadChunkBytes + 1, 'c');
    // More than one chunk's bytes in one request: refused, as by the real service.
    EXPECT_EQ(RetOf(Upload(big, big, 1)), 1);
    // Chunks whose whole does not match the request's MD5, or of the wrong count or length.
    EXPECT_EQ(RetOf(UploadInChunks(big, 2, Md5("something else"))), 1);
    EXPECT_EQ(RetOf(Upload(big, big.substr(0, kUploadChunkBytes), 3, 3, 0)), 1);
    EXPECT_EQ(RetOf(Upload(big, big.substr(0, 1000), 4, 2, 0)), 1);
    EXPECT_EQ(RetOf(Upload(big, big.substr(0, kUploadChunkBytes), 5, 2, 2)), 1);
    // A file over 25 MiB, whatever its form.
    const std::string huge(kMaxUploadBytes + 1, 'h');
    EXPECT_EQ(RetOf(Upload(huge, huge.substr(0, kUploadChunkBytes), 6, 51, 0)), 1);

    // Chunks sent out of order and one sent twice still make the file.
    const HttpResult first = Upload(big, big.substr(kUploadChunkBytes), 7, 2, 1);
    EXPECT_EQ(RetOf(first), 0);
    EXPECT_EQ(RetOf(Upload(big, big.substr(kUploadChunkBytes), 7, 2, 1)), 0);
    const HttpResult done = Upload(big, big.substr(0, kUploadChunkBytes), 7, 2, 0);
    ASSERT_EQ(RetOf(done), 0) << done.body;
    const std::string mediaId = Json::parse(done.body)["MediaId"];
    ASSERT_FALSE(mediaId.empty());
    EXPECT_EQ(Json::parse(done.body)["StartPos"], big.size());

    // Any receiver of the account, within the login.
    for (const auto to : {sample::kFriendLin, sample::kFriendTom, sample::kGroupHiking}) {
        EXPECT_EQ(RetOf(SendImage(mediaId, std::string(to))), 0) << to;
    }
    for (const auto& image : service->SentImages()) EXPECT_TRUE(image.bytes == big);

    ASSERT_TRUE(s->Login());
    EXPECT_EQ(RetOf(SendImage(mediaId, std::string(sample::kFriendLin))), -1)
        << "a MediaId of an earlier login";
    EXPECT_EQ(service->SentImages().size(), 3u);
}

}  // namespace
}  // namespace wxp::sim::test
