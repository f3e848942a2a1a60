// The service's replies against samples of the real service's replies (tests/sim/data):
// the bytes where a sample is exact, and the member names and order everywhere else.

#include <gtest/gtest.h>
#include <qrencode.h>
#include <stb/stb_image.h>

#include <fstream>
#include <set>
#include <sstream>

#include "signed_in_fixture.h"
#include "sim/raw_json.h"
#include "sim/service.h"

namespace wxp::sim::test {
namespace {

using namespace std::chrono_literals;

// Reads a sample from the data directory fixed at build time; a missing file gives an empty
// string.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(WXP_SIM_DATA_DIR) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Member names in order, nested; an array shows its first element (or nothing).
std::string Shape(const Json& j) {
    if (j.is_object()) {
        std::string out = "{";
        for (const auto& [k, v] : j.items()) out += k + ":" + Shape(v) + ",";
        return out + "}";
    }
    if (j.is_array()) return j.empty() ? "[]" : "[" + Shape(j.front()) + "]";
    // Every value that is not an object, array or string shows as n, so numbers, booleans and null
    // are not told apart.
    return j.is_string() ? "s" : "n";
}

// Writing the parsed sample back must give its exact bytes, line breaks and spacing included.
TEST(SimReplyLayout, WriterReproducesTheServiceSamplesByteForByte) {
    for (const char* name : {"init_reply.txt", "contact_reply.txt", "batch_reply.txt",
                             "sync_reply.txt", "send_reply.txt", "upload_reply.txt"}) {
        SCOPED_TRACE(name);
        const std::string sample = Fixture(name);
        ASSERT_FALSE(sample.empty());
        EXPECT_EQ(ToServiceLayout(Json::parse(sample)), sample);
    }
}

class SimReplies : public SignedInSimTest {
  protected:
    // rest starts with a comma and follows the signed-in BaseRequest members inside one JSON
    // object.
    std::string Post(const std::string& endpoint, const std::string& rest) {
        return s->Post(s->WebUrl(endpoint), "{" + s->BaseRequest() + rest + "}").body;
    }
};

TEST_F(SimReplies, InitContactBatchSyncAndSendFollowTheSamples) {
    const std::string init = Init().body;
    const std::string contacts =
        s->Get(s->WebUrl("webwxgetcontact?lang=zh_CN&pass_ticket=" + s->passTicket +
                         "&r=1&seq=0&skey=" + s->skey))
            .body;
    // Asks for two groups, one with an empty EncryChatRoomId and one with an empty ChatRoomId.
    const std::string batch =
        Post("webwxbatchgetcontact?type=ex&r=1&lang=zh_CN&pass_ticket=" + s->passTicket,
             ",\"Count\":2,\"List\":[{\"UserName\":\"" + std::string(sample::kGroupHiking) +
                 "\",\"EncryChatRoomId\":\"\"},{\"UserName\":\"" +
                 std::string(sample::kGroupNameless) + "\",\"ChatRoomId\":\"\"}]");
    // Each sync sends the key from the previous reply, so the lambda carries key forward.
    std::string key = s->SyncKeyText(init);
    auto sync = [&] {
        const std::string reply = Sync(key).body;
        key = s->SyncKeyText(reply);
        return reply;
    };
    // The first sync returns only the status notice; the queued friend text arrives in the second.
    sync();  // the status notice
    service->QueueFriendText(std::string(sample::kFriendLin), "在吗？");
    const std::string messages = sync();
    const std::string sent = SendText(std::string(sample::kFriendLin), "x").body;

    const struct {
        const char* fixture;
        const std::string& reply;
    } cases[] = {{"init_reply.txt", init},
                 {"contact_reply.txt", contacts},
                 {"batch_reply.txt", batch},
                 {"sync_reply.txt", messages},
                 {"send_reply.txt", sent}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        // The markers clients cut on, and the raw layout as a whole.
        EXPECT_EQ(c.reply.rfind("{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n}\n,\n", 0),
                  0u)
            << c.reply.substr(0, 120);
        // Parsing without exceptions first makes a malformed reply fail here instead of throwing
        // below.
        ASSERT_FALSE(Json::parse(c.reply, nullptr, false).is_discarded());
        EXPECT_EQ(ToServiceLayout(Json::parse(c.reply)), c.reply);
        // Compares member names and their order with the sample, not values.
        EXPECT_EQ(Shape(Json::parse(c.reply)), Shape(Json::parse(Fixture(c.fixture))));
    }
    // Contact lists open the first member on the bracket's line and put a line break before each
    // comma between members.
    EXPECT_NE(contacts.find("\"MemberList\": [{\n"), std::string::npos);
    EXPECT_NE(contacts.find("}\n,{\n\"Uin\": 0,\n"), std::string::npos);

    // A friend of the sample account is written exactly as the service writes that friend.
    const std::string sampleContacts = Fixture("contact_reply.txt");
    // Cuts one friend's object out of the sample, from its opening brace through the closing brace
    // line; to + 3 keeps that closing line.
    const auto from = sampleContacts.find("{\n\"Uin\": 0,\n\"UserName\": \"@1b3d");
    const auto to = sampleContacts.find("\n}\n", from);
    std::string lin = sampleContacts.substr(from, to + 3 - from);
    const std::string sampleSkey = "@crypt_5e1a9c2b_0f3d6e8a4b7c9d1e2f3a4b5c6d7e8f90";
    // The sample's skey inside the object is swapped for this session's so the text can match.
    lin.replace(lin.find(sampleSkey), sampleSkey.size(), s->skey);
    EXPECT_NE(contacts.find(lin), std::string::npos) << lin;
}

TEST_F(SimReplies, FailureRepliesKeepTheLayout) {
    // With Ret 1101 injected, Init still writes every member with empty or zero values, and User
    // keeps the sample's member names in order.
    service->InjectFault(Endpoint::Init, {FaultKind::Ret, 1101, 1});
    const std::string init = Init().body;
    Json expected = Json::parse(Fixture("init_reply.txt"));
    EXPECT_EQ(
        init.rfind("{\n\"BaseResponse\": {\n\"Ret\": 1101,\n\"ErrMsg\": \"\"\n}\n,\n\"Count\": 0,\n"
                   "\"ContactList\": [],\n\"SyncKey\": {\n\"Count\": 0,\n\"List\": []\n}\n,\n"
                   "\"User\": {\n\"Uin\": 0,\n\"UserName\": \"\",\n",
                   0),
        0u)
        << init;
    const Json failed = Json::parse(init);
    std::vector<std::string> names, sampleNames;
    for (const auto& [k, v] : failed["User"].items()) names.push_back(k);
    for (const auto& [k, v] : expected["User"].items()) sampleNames.push_back(k);
    EXPECT_EQ(names, sampleNames);

    // A frequency-limit fault on sync still gives an empty message list and an empty SyncKey and
    // SKey.
    service->InjectFault(Endpoint::Sync, {FaultKind::FrequencyLimit, 0, 1});
    const std::string sync = Sync("").body;
    EXPECT_NE(sync.find("\"AddMsgList\": [],\n"), std::string::npos);
    EXPECT_NE(sync.find("\"SyncKey\": {\n\"Count\": 0,\n\"List\": []\n}\n,\n\"SKey\": \"\",\n"),
              std::string::npos);
}

TEST_F(SimReplies, QrImageShowsTheLoginAddressOfItsUuid) {
    const std::string uuid = service->CurrentUuid();
    const std::string jpeg =
        s->Get("https://" + service->Settings().qrImageHost + "/qrcode/" + uuid).body;
    // The last argument asks for one grey channel, so each pixel is one byte.
    int w = 0, h = 0, n = 0;
    unsigned char* pixels =
        stbi_load_from_memory(reinterpret_cast<const unsigned char*>(jpeg.data()),
                              static_cast<int>(jpeg.size()), &w, &h, &n, 1);
    ASSERT_NE(pixels, nullptr);
    const std::string address =
        "https://login.weixin.localhost:" + std::to_string(service->Port()) + "/l/" + uuid;
    // The same address, version 0, level M and 8-bit mode give the matrix the image should show.
    QRcode* code = QRcode_encodeString(address.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    ASSERT_NE(code, nullptr);
    // The image must be the matrix plus a four-module margin on each side, scaled by a whole
    // number.
    const int scale = w / (code->width + 8);
    EXPECT_EQ(w, (code->width + 8) * scale);
    int wrong = 0;
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Samples the middle of each module, past the margin.
            const int px = (x + 4) * scale + scale / 2;
            const int py = (y + 4) * scale + scale / 2;
            const bool dark = pixels[py * w + px] < 128;
            // The low bit of each QRcode data byte marks a dark module.
            wrong += dark != ((code->data[y * code->width + x] & 1) != 0);
        }
    }
    EXPECT_EQ(wrong, 0);
    QRcode_free(code);
    stbi_image_free(pixels);
}

TEST(SimAccount, GeneratedAccountHasTheShapesClientsMeet) {
    // Must give exactly 10000 friends and 500 groups, some groups without the account's own user,
    // some without a name, some official contacts, and all user names distinct.
    const Account a = GenerateAccount(10000, 500);
    int friends = 0, groups = 0, withoutSelf = 0, nameless = 0, official = 0;
    std::set<std::string> names;
    for (const auto& c : a.contacts) {
        names.insert(c.userName);
        if (c.IsGroup()) {
            ++groups;
            withoutSelf += !c.HasMember(a.self.userName);
            nameless += c.nickName.empty();
        } else if (c.verifyFlag & 8) {
            ++official;
        } else if (c.userName[0] == '@') {
            ++friends;
        }
    }
    EXPECT_EQ(friends, 10000);
    EXPECT_EQ(groups, 500);
    EXPECT_GT(withoutSelf, 0);
    EXPECT_GT(nameless, 0);
    EXPECT_GT(official, 0);
    EXPECT_EQ(names.size(), a.contacts.size());
    EXPECT_NE(a.Find("filehelper"), nullptr);
}

}  // namespace
}  // namespace wxp::sim::test
