// Pictures of every size against the simulated service, which takes at most one chunk of
// 524,288 bytes per request and reassembles chunked uploads; and a picture sent to many
// receivers in one login goes up once.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "sim/account.h"
#include "sim/multipart.h"
#include "sim/service.h"
#include "support/wechat_world.h"
#include "wechat/actions.h"

namespace wxp::wechat {
namespace {

namespace sample = sim::sample;
// Form parses every upload body with this boundary, so the bodies the upload code builds are
// expected to use exactly this one; any other boundary makes the parse fail the test through the
// EXPECT in Form.
constexpr std::string_view kBoundary = "----WebKitFormBoundaryRVBoUr68fsPbK733";

// Bytes no chunk boundary can hide: every position holds a value of its own pattern.
std::string Picture(std::size_t size) {
    // Four fixed leading bytes come first, so a requested size below four still yields four bytes;
    // the pattern fills positions 4 up to size.
    std::string bytes = std::string("\xFF\xD8\xFF\xE0", 4);
    for (std::size_t i = bytes.size(); i < size; ++i) {
        // Values stay in 0..250; for example, i = 7 gives (917 + 1) % 251 = 165. Moving 251
        // positions adds 0 mod 251 from the first term but 35 or 36 from i / 7, so bytes shifted
        // by a multiple of 251 never line up and a chunk at the wrong offset compares unequal.
        bytes.push_back(static_cast<char>((i * 131 + i / 7) % 251));
    }
    return bytes;
}

// On a parse failure the test is marked failed but still goes on with whatever parts were parsed,
// possibly none.
std::vector<sim::FormPart> Form(const sim::RecordedRequest& request) {
    std::vector<sim::FormPart> parts;
    EXPECT_TRUE(sim::ParseMultipart(request.body, kBoundary, parts));
    return parts;
}

// Returns the first part with that name; the "<absent>" marker lets a test assert that a field is
// missing, as the one-request case does for "chunks".
std::string Field(const std::vector<sim::FormPart>& parts, const std::string& name) {
    for (const auto& p : parts) {
        if (p.name == name) return p.value;
    }
    return "<absent>";
}

class UploadTest : public ::testing::Test {
  protected:
    // An assertion failing in SetUp skips the test body, so no test runs without an open session.
    void SetUp() override { ASSERT_TRUE(world.OpenSession()); }

    // The upload's POSTs (the preflight left out).
    std::vector<sim::RecordedRequest> Posts() {
        std::vector<sim::RecordedRequest> posts;
        // Requests keep the order they were recorded in, so after filtering, index i of a chunked
        // upload is chunk i.
        for (auto& r : service->RequestsTo("webwxuploadmedia")) {
            if (r.method == "POST") posts.push_back(std::move(r));
        }
        return posts;
    }

    test::WeChatWorld world{{}};
    // These references alias members of world and depend on world being declared, and so built,
    // before them.
    std::unique_ptr<sim::Service>& service = world.service;
    WebSession& session = world.session;
    WeChatContext& ctx = world.ctx;
};

TEST_F(UploadTest, LargePictureGoesInChunksAndArrivesWhole) {
    const std::string picture = Picture(1'300'000);
    ASSERT_TRUE(SendImage(ctx, sample::kGroupHiking, picture).Ok());

    const auto images = service->SentImages();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(images[0].bytes == picture) << "reassembled bytes differ";
    EXPECT_EQ(images[0].to, sample::kGroupHiking);

    const auto posts = Posts();
    ASSERT_EQ(posts.size(), 3u);
    // 1,300,000 less two full chunks of 524,288 (1,048,576 in all) leaves 251,424 bytes for the
    // third chunk.
    const std::vector<std::size_t> lengths = {524288, 524288, 1'300'000 - 2 * 524288};
    std::string request;
    for (std::size_t i = 0; i < posts.size(); ++i) {
        SCOPED_TRACE(i);
        // The declared length must match the body actually sent for every chunk.
        EXPECT_EQ(posts[i].Header("Content-Length"), std::to_string(posts[i].body.size()));
        const auto parts = Form(posts[i]);
        std::vector<std::string> names;
        for (const auto& p : parts) names.push_back(p.name);
        // The exact order of the form fields is checked, not only their presence.
        EXPECT_EQ(names,
                  (std::vector<std::string>{"id", "name", "type", "lastModifiedDate", "size",
                                            "chunks", "chunk", "mediatype", "uploadmediarequest",
                                            "webwx_data_ticket", "pass_ticket", "filename"}));
        EXPECT_EQ(Field(parts, "size"), "1300000");
        EXPECT_EQ(Field(parts, "chunks"), "3");
        EXPECT_EQ(Field(parts, "chunk"), std::to_string(i));
        // Chunk i carries bytes from offset i × 524,288; with the pattern above, a swapped or
        // shifted chunk fails here.
        EXPECT_TRUE(Field(parts, "filename") == picture.substr(i * 524288, lengths[i]));
        // Every chunk carries the whole file's request, the same one.
        if (i == 0) request = Field(parts, "uploadmediarequest");
        EXPECT_EQ(Field(parts, "uploadmediarequest"), request);
    }
    // The JSON request describes the whole file (start 0, full length), not the chunk it travels
    // with.
    EXPECT_NE(request.find(R"("TotalLen":1300000,"StartPos":0,"DataLen":1300000)"),
              std::string::npos)
        << request;
}

TEST_F(UploadTest, PictureOfAtMostOneChunkGoesInOneRequest) {
    // 524,288 is the boundary case: a picture of exactly one chunk still goes as a single
    // unchunked request.
    for (const std::size_t size : {std::size_t{300'000}, std::size_t{524288}}) {
        SCOPED_TRACE(size);
        const std::size_t before = Posts().size();
        const std::string picture = Picture(size);
        ASSERT_TRUE(SendImage(ctx, sample::kFriendTom, picture).Ok());
        const auto posts = Posts();
        ASSERT_EQ(posts.size(), before + 1);
        const auto parts = Form(posts.back());
        // Ten parts: the twelve names of a chunked upload less "chunks" and "chunk".
        ASSERT_EQ(parts.size(), 10u);
        EXPECT_EQ(Field(parts, "chunks"), "<absent>");
        EXPECT_TRUE(Field(parts, "filename") == picture);
        // 1130 is the fixed part of the body (boundaries, part headers, unchanging fields); the
        // rest are the variable fields, e.g. six digits for size 300,000. Any change to the form's
        // layout changes this constant.
        EXPECT_EQ(posts.back().body.size(),
                  1130 + std::to_string(size).size() + Field(parts, "uploadmediarequest").size() +
                      session.DataTicket().size() + Field(parts, "pass_ticket").size() + size);
        EXPECT_TRUE(service->SentImages().back().bytes == picture);
    }
}

// A chunk in the middle fails; sent again once, it gets through.
TEST_F(UploadTest, ChunkThatFailsOnceIsSentAgain) {
    using sim::FaultKind;
    const std::string picture = Picture(1'300'000);
    for (const sim::FaultKind kind :
         {FaultKind::Http500, FaultKind::CloseConnection, FaultKind::TruncatedBody}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const std::size_t images = service->SentImages().size();
        const std::size_t before = Posts().size();
        // skip = 1 lets chunk 0 through and times = 1 fails only the first try at chunk 1, so the
        // posts are chunk 0, chunk 1 failed, chunk 1 again, chunk 2.
        service->InjectFault(sim::Endpoint::UploadMedia, {.kind = kind, .times = 1, .skip = 1});
        ASSERT_EQ(SendImage(ctx, sample::kFriendLin, picture).outcome, Outcome::Done);
        const auto posts = Posts();
        ASSERT_EQ(posts.size(), before + 4);
        EXPECT_EQ(Field(Form(posts[before + 1]), "chunk"), "1");
        EXPECT_EQ(Field(Form(posts[before + 2]), "chunk"), "1");
        ASSERT_EQ(service->SentImages().size(), images + 1);
        EXPECT_TRUE(service->SentImages().back().bytes == picture);
        // Faults are cleared before the next kind so each iteration starts with only its own
        // fault.
        service->ClearFaults();
    }
}

// A chunk that fails twice ends the upload without blaming the receiver, and no image message
// goes out. A rate limit is not tried again at once.
TEST_F(UploadTest, ChunkThatFailsTwiceEndsTheSendWithoutBlamingTheReceiver) {
    using sim::FaultKind;
    struct Case {
        const char* name;
        sim::Fault fault;
        Outcome outcome;
        // How often chunk 1 was posted: twice when the failure is retried once, once for the rate
        // limit, which is not retried.
        std::size_t postsOfChunk1;
    };
    const std::vector<Case> cases = {
        {"HTTP 500", {.kind = FaultKind::Http500}, Outcome::Transport, 2},
        {"connection closed", {.kind = FaultKind::CloseConnection}, Outcome::Transport, 2},
        {"refused", {.kind = FaultKind::Ret, .ret = 1}, Outcome::BrokenReply, 2},
        {"cut in half", {.kind = FaultKind::TruncatedBody}, Outcome::BrokenReply, 2},
        {"too often", {.kind = FaultKind::FrequencyLimit}, Outcome::RateLimited, 1},
        {"sign-out code on a live session",
         {.kind = FaultKind::Ret, .ret = 1101},
         Outcome::BrokenReply,
         2},
    };
    const std::string picture = Picture(1'300'000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = Posts().size();
        const std::size_t messages = service->RequestsTo("webwxsendmsgimg").size();
        sim::Fault fault = c.fault;
        fault.skip = 1;
        // With no count set, the fault keeps hitting chunk 1 and its retry, so the upload ends
        // there.
        service->InjectFault(sim::Endpoint::UploadMedia, fault);
        const ExchangeResult result = SendImage(ctx, sample::kFriendLin, picture);
        EXPECT_EQ(result.outcome, c.outcome) << OutcomeName(result.outcome);
        EXPECT_FALSE(result.TargetRefused());
        // One post for chunk 0 plus the tries at chunk 1; none for chunk 2.
        EXPECT_EQ(Posts().size(), before + 1 + c.postsOfChunk1) << "no chunk after the failed one";
        EXPECT_EQ(service->RequestsTo("webwxsendmsgimg").size(), messages);
        service->ClearFaults();
        // Puts the session state back to Resuming so each case begins from the same state after a
        // failed send.
        world.model.running.SetSession(domain::SessionState::Resuming);
    }
}

TEST_F(UploadTest, PictureOverTwentyFiveMegabytesIsNotSent) {
    const std::string picture(kMaxPictureBytes + 1, 'x');
    EXPECT_EQ(SendImage(ctx, sample::kFriendTom, picture).outcome, Outcome::LocalFault);
    // The size check comes before any exchange, so not even the preflight request reaches the
    // service.
    EXPECT_TRUE(service->RequestsTo("webwxuploadmedia").empty());
    EXPECT_TRUE(service->RequestsTo("webwxsendmsgimg").empty());
}

// The same picture to several receivers in one login goes up once; a new login uploads again,
// since the service honours a MediaId only within the login that made it.
TEST_F(UploadTest, PictureGoesUpOncePerLogin) {
    const std::string picture = Picture(700'000);
    int reads = 0;
    // The reader counts how many times the picture's bytes are fetched, which shows whether a send
    // reused an upload.
    PictureSource source{"poster.jpg\n700000\n1", [&](std::string& bytes) {
                             ++reads;
                             bytes = picture;
                             return true;
                         }};
    for (const auto to : {sample::kFriendTom, sample::kFriendLin, sample::kGroupHiking}) {
        ASSERT_TRUE(SendPicture(ctx, to, source).Ok());
    }
    EXPECT_EQ(reads, 1);
    // 700,000 bytes exceed one chunk of 524,288, so the single upload takes two posts.
    EXPECT_EQ(Posts().size(), 2u);  // two chunks of one upload
    auto images = service->SentImages();
    ASSERT_EQ(images.size(), 3u);
    for (const auto& image : images) {
        EXPECT_EQ(image.mediaId, images[0].mediaId);
        EXPECT_TRUE(image.bytes == picture);
    }

    // The service no longer takes the kept MediaId: one fresh upload, and the new one is kept.
    service->InjectFault(sim::Endpoint::SendMsgImg,
                         {.kind = sim::FaultKind::Ret, .ret = -1, .times = 1});
    // The rejected send makes the code read and upload again (the second read) and keep the new
    // MediaId, which the next send reuses without reading.
    ASSERT_TRUE(SendPicture(ctx, sample::kFriendWang, source).Ok());
    EXPECT_EQ(reads, 2);
    ASSERT_TRUE(SendPicture(ctx, sample::kFriendTom, source).Ok());
    EXPECT_EQ(reads, 2);
    images = service->SentImages();
    ASSERT_EQ(images.size(), 5u);
    EXPECT_NE(images[3].mediaId, images[0].mediaId);
    EXPECT_EQ(images[4].mediaId, images[3].mediaId);

    // A new login drops the kept MediaId, so the next send reads and uploads a third time.
    ASSERT_TRUE(world.OpenSession());
    ASSERT_TRUE(SendPicture(ctx, sample::kFriendTom, source).Ok());
    EXPECT_EQ(reads, 3);
    EXPECT_TRUE(service->SentImages().back().bytes == picture);
}

// The engine and both broadcasts may send the same new picture at once: one of them uploads it,
// the others wait for its MediaId.
TEST_F(UploadTest, WorkersSendingOnePictureAtOnceUploadItOnce) {
    const std::string picture = Picture(600'000);
    std::atomic<int> reads{0};
    const PictureSource source{"banner.png\n600000\n7", [&](std::string& bytes) {
                                   ++reads;
                                   bytes = picture;
                                   return true;
                               }};
    std::vector<ExchangeResult> results(3);
    const std::vector<std::string_view> receivers = {sample::kFriendTom, sample::kFriendLin,
                                                     sample::kGroupHiking};
    {
        std::vector<std::jthread> workers;
        for (std::size_t i = 0; i < receivers.size(); ++i) {
            // i is captured by value so each thread keeps its own index; the rest is shared by
            // reference.
            workers.emplace_back([&, i] { results[i] = SendPicture(ctx, receivers[i], source); });
        }
    }
    for (const ExchangeResult& result : results) EXPECT_TRUE(result.Ok());
    EXPECT_EQ(reads.load(), 1);
    // 600,000 bytes make two chunks, posted by only one of the three workers.
    EXPECT_EQ(Posts().size(), 2u);
    EXPECT_EQ(service->SentImages().size(), 3u);
}

}  // namespace
}  // namespace wxp::wechat
