// What the simulated service enforces as the real one does: how often each kind of action may
// come (a token bucket per kind, answered with 1205 when empty), how much one upload request may
// carry, chunked uploads put together and checked, and MediaIds that live as long as the login.

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "https_client.h"
#include "signed_in_fixture.h"
#include "sim/service.h"

namespace wxp::sim::test {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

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

class SimLimitsTest : public SignedInSimTest {
  protected:
    ServiceOptions Options() override {
        ServiceOptions o = SignedInSimTest::Options();
        // The buckets' time moves only when the test moves it.
        o.clock = [this] { return std::chrono::steady_clock::time_point(elapsed.load()); };
        return o;
    }

    void Advance(std::chrono::milliseconds by) { elapsed.store(elapsed.load() + by); }

    HttpResult SendText(const std::string& text) {
        return SignedInSimTest::SendText(std::string(sample::kFriendLin), text);
    }

    using SignedInSimTest::Upload;
    // One request of an upload of `whole` that carries `part`.
    HttpResult Upload(const std::string& whole, const std::string& part, long long clientMediaId,
                      int chunks = -1, int chunk = -1) {
        return Upload({.whole = whole,
                       .part = part,
                       .clientMediaId = clientMediaId,
                       .chunks = chunks,
                       .chunk = chunk});
    }

    // The chunks of `bytes` one after the other; the last reply.
    HttpResult UploadInChunks(const std::string& bytes, long long clientMediaId,
                              const std::string& md5 = {}) {
        const int chunks =
            static_cast<int>((bytes.size() + kUploadChunkBytes - 1) / kUploadChunkBytes);
        HttpResult reply;
        for (int i = 0; i < chunks; ++i) {
            reply = Upload({.whole = bytes,
                            .part = bytes.substr(i * kUploadChunkBytes, kUploadChunkBytes),
                            .clientMediaId = clientMediaId,
                            .chunks = chunks,
                            .chunk = i,
                            .md5 = md5});
            if (i + 1 < chunks) {
                EXPECT_EQ(RetOf(reply), 0) << reply.body;
                EXPECT_EQ(Json::parse(reply.body)["MediaId"], "") << "MediaId only at the end";
            }
        }
        return reply;
    }

    std::atomic<std::chrono::steady_clock::duration> elapsed{std::chrono::hours(1)};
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
