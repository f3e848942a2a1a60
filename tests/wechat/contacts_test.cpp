#include "wechat/contacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "domain/contacts.h"
#include "sim/service.h"
#include "sync_world.h"
#include "wechat/message_sync.h"

namespace wxp::wechat {
namespace {

using testing::Rows;
using testing::SyncWorld;
namespace sample = sim::sample;
using Row = std::vector<std::string>;

// The sample account with a friend as the very first contact of the reply (the sample's first
// is an official account, skipped anyway) and one friend listed twice.
sim::Account AccountWithFriendFirst() {
    sim::Account account = sim::SampleAccount();
    auto& c = account.contacts;
    const auto lin = std::find_if(
        c.begin(), c.end(), [](const sim::Contact& x) { return x.userName == sample::kFriendLin; });
    std::rotate(c.begin(), lin, lin + 1);
    const sim::Contact tom = *account.Find(sample::kFriendTom);
    c.push_back(tom);
    return account;
}

std::vector<std::string> Column(const domain::ContactList& list, std::size_t column) {
    std::vector<std::string> cells;
    for (const Row& row : Rows(list)) cells.push_back(row[column]);
    return cells;
}

// The whole contact load of the sample account: friends in reply order with cleaned names and
// ordinals, the first contact included, official and service accounts left out, a contact
// listed twice shown once, saved groups in the group list.
TEST(ContactLists, LoadFillsFriendsAndSavedGroups) {
    SyncWorld w(AccountWithFriendFirst());
    ASSERT_TRUE(w.OpenSession());

    std::vector<std::string> pieces;
    ASSERT_EQ(LoadContacts(w.ctx, pieces), 1);
    FillContactLists(w.ctx, pieces);

    const std::vector<Row> friends = Rows(w.window.model.friends);
    const std::vector<Row> expectedNames = {
        {"1", "林小雨🌼", std::string(sample::kFriendLin)},
        {"2", "Tom Lee", std::string(sample::kFriendTom)},
        {"3", "王　芳", std::string(sample::kFriendWang)},
        {"4", "\"阿杰\"的小店", std::string(sample::kFriendJie)},
        {"5", "小红🌸 花花", std::string(sample::kFriendHong)},
        {"6", "老周", std::string(sample::kFriendZhou)},
        {"7", "文件传输助手", "filehelper"},
    };
    ASSERT_EQ(friends.size(), expectedNames.size());
    for (std::size_t i = 0; i < friends.size(); ++i) {
        EXPECT_EQ(Row(friends[i].begin(), friends[i].begin() + 3), expectedNames[i]);
    }
    // The head-image column is the address after "/cgi-bin/".
    EXPECT_EQ(friends[0][testing::kHeadImage].rfind("mmwebwx-bin/webwxgeticon?", 0), 0u);
    EXPECT_NE(friends[0][testing::kHeadImage].find(sample::kFriendLin), std::string::npos);

    EXPECT_EQ(Column(w.window.model.groups, testing::kUserName),
              (std::vector<std::string>{std::string(sample::kGroupHiking),
                                        std::string(sample::kGroupBooks)}));
    EXPECT_EQ(Column(w.window.model.groups, testing::kName),
              (std::vector<std::string>{"周末爬山群", "读书会📚"}));
    EXPECT_EQ(Column(w.window.model.groups, testing::kOrdinal),
              (std::vector<std::string>{"1", "2"}));

    const auto requests = w.service->RequestsTo("webwxgetcontact");
    ASSERT_EQ(requests.size(), 1u);
    const SessionCredentials cred = w.session.Credentials();
    const std::string& query = requests[0].query;
    const std::string head = "lang=zh_CN&pass_ticket=" + cred.PassTicket + "&r=";
    ASSERT_EQ(query.substr(0, head.size()), head);
    EXPECT_EQ(query.substr(head.size() + 13), "&seq=0&skey=" + cred.Skey);
    EXPECT_EQ(requests[0].method, "GET");
}

// Nick names as people type them reach the friend list as typed: the service's emoji markup
// (a flag, a skin tone) and JSON escapes (quotes, tab, line break, backslash) do not show.
TEST(ContactLists, NamesShowAsTyped) {
    sim::Account account = sim::SampleAccount();
    const std::vector<std::pair<std::string_view, std::string>> nicks = {
        {sample::kFriendTom, "Tab\there<span class=\"emoji emoji1f1e81f1f3\"></span>"},
        {sample::kFriendZhou, "老周\r\n<span class=\"emoji emoji1f44d1f3fb\"></span>\\店"},
        {sample::kFriendWang, "\"王\", 芳"},
    };
    for (const auto& [user, nick] : nicks) {
        for (sim::Contact& c : account.contacts)
            if (c.userName == user) c.nickName = nick;
    }
    SyncWorld w(account);
    ASSERT_TRUE(w.OpenSession());
    std::vector<std::string> pieces;
    ASSERT_EQ(LoadContacts(w.ctx, pieces), 1);
    FillContactLists(w.ctx, pieces);

    const auto name = [&](std::string_view user) {
        const auto row = w.window.model.friends.IndexOf(user);
        return row ? w.window.model.friends.At(*row)->name : "(none)";
    };
    EXPECT_EQ(name(sample::kFriendTom), "Tab here🇨🇳");
    EXPECT_EQ(name(sample::kFriendZhou), "老周 👍🏻\\店");
    EXPECT_EQ(name(sample::kFriendWang), "\"王\", 芳");
}

// A reply made of hand-written pieces, to pin the cut rules the sample account cannot show.
TEST(ContactLists, FillSortsPiecesByUserNameAndVerifyFlag) {
    testing::LocalWorld w;
    const auto piece = [](const std::string& user, const std::string& nick, int verify) {
        return "\"Uin\": 0,\n\"UserName\": \"" + user + "\",\n\"NickName\": \"" + nick +
               "\",\n\"HeadImgUrl\": \"/cgi-bin/mmwebwx-bin/webwxgeticon?seq=1&username=" + user +
               "&skey=@k\",\n\"VerifyFlag\": " + std::to_string(verify) + ",\n\"";
    };
    FillContactLists(w.ctx, {piece("@a", "A", 0), piece("@@g", "G", 0), piece("@svc", "S", 8),
                             piece("@a", "A again", 0), piece("@b", "B", 24), piece("@c", "C", 0)});
    EXPECT_EQ(Rows(w.window.model.friends),
              (std::vector<Row>{
                  {"1", "A", "@a", "mmwebwx-bin/webwxgeticon?seq=1&username=@a&skey=@k", ""},
                  {"2", "C", "@c", "mmwebwx-bin/webwxgeticon?seq=1&username=@c&skey=@k", ""}}));
    EXPECT_EQ(Rows(w.window.model.groups),
              (std::vector<Row>{
                  {"1", "G", "@@g", "mmwebwx-bin/webwxgeticon?seq=1&username=@@g&skey=@k", ""}}));
}

// Entries whose members have the wrong types are no contacts, whatever their text holds (each
// still names its user in its head-image address): neither listed nor counted.
TEST(ContactLists, MalformedEntriesAreSkipped) {
    sim::Account account = sim::SampleAccount();
    const std::pair<std::string_view, sim::EntryDamage> damaged[] = {
        {sample::kFriendTom, sim::EntryDamage::UserNameNumber},
        {sample::kFriendWang, sim::EntryDamage::NickNameArray},
        {sample::kFriendZhou, sim::EntryDamage::EntryArray},
    };
    for (sim::Contact& contact : account.contacts) {
        for (const auto& [name, damage] : damaged) {
            if (contact.userName == name) contact.damage = damage;
        }
    }
    SyncWorld w(std::move(account));
    ASSERT_TRUE(w.OpenSession());

    std::vector<std::string> pieces;
    ASSERT_EQ(LoadContacts(w.ctx, pieces), 1);
    FillContactLists(w.ctx, pieces);
    EXPECT_EQ(
        Column(w.window.model.friends, testing::kUserName),
        (std::vector<std::string>{std::string(sample::kFriendLin), std::string(sample::kFriendJie),
                                  std::string(sample::kFriendHong), "filehelper"}));
    EXPECT_EQ(w.window.model.groups.Count(), 2u);
}

// The init reply names the recent chats: a group without a name of its own (named by its
// members, the own account among them) and a group the account is not in (left out). One
// batch request asks for both; ChatsToRefresh is used up.
TEST(ContactLists, RefreshFromInitReplyAddsGroupsTheAccountIsIn) {
    SyncWorld w;
    ASSERT_TRUE(w.OpenSession());
    const std::string chats = w.session.ChatsToRefresh();
    ASSERT_NE(chats.find(sample::kGroupNameless), std::string::npos) << chats;
    ASSERT_NE(chats.find(sample::kGroupWithoutSelf), std::string::npos) << chats;

    RefreshGroupList(w.ctx);

    const std::vector<Row> groups = Rows(w.window.model.groups);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0][testing::kOrdinal], "1");
    EXPECT_EQ(groups[0][testing::kUserName], sample::kGroupNameless);
    // Member names cleaned, each followed by "、".
    EXPECT_EQ(groups[0][testing::kName], "王大锤、陈晓明😄、Tom Lee、");
    const std::string skey = w.session.Skey();
    const std::string& headCell = groups[0][testing::kHeadImage];
    EXPECT_EQ(headCell.rfind("mmwebwx-bin/webwxgetheadimg?", 0), 0u) << headCell;
    EXPECT_EQ(headCell.substr(headCell.size() - skey.size() - 6), "&skey=" + skey);
    EXPECT_EQ(w.session.ChatsToRefresh(), "");

    const auto batches = w.service->RequestsTo("webwxbatchgetcontact");
    ASSERT_EQ(batches.size(), 1u);
    const std::string& body = batches[0].body;
    const SessionCredentials cred = w.session.Credentials();
    const std::string start = R"({"BaseRequest":{"Uin":)" + cred.Uin + R"(,"Sid":")" + cred.Sid +
                              R"(","Skey":")" + cred.Skey + R"(","DeviceID":"e)";
    ASSERT_EQ(body.substr(0, start.size()), start) << body;
    EXPECT_EQ(body.substr(start.size() + 15),
              std::string(R"("},"Count":2,"List":[{"UserName":")") +
                  std::string(sample::kGroupNameless) + R"(","EncryChatRoomId":""},)" +
                  R"({"UserName":")" + std::string(sample::kGroupWithoutSelf) +
                  R"(","ChatRoomId":""}]})");
    EXPECT_EQ(batches[0].query.substr(0, 10), "type=ex&r=");
    EXPECT_NE(batches[0].query.find("&lang=zh_CN&pass_ticket="), std::string::npos);

    // Everything named is known now (or is not the account's): no second request.
    w.session.SetChatsToRefresh(std::string(sample::kGroupNameless) + "," +
                                std::string(sample::kFriendLin) + ",");
    RefreshGroupList(w.ctx);
    EXPECT_EQ(w.CountTo("webwxbatchgetcontact"), 1u);
    EXPECT_EQ(w.session.ChatsToRefresh(), "");
}

// A group that only the first sync's status notice names reaches the group list through the
// refresh after that sync.
TEST(ContactLists, RefreshFromASyncAddsGroupsNamedByTheSync) {
    SyncWorld w;
    ASSERT_TRUE(w.OpenSession());
    std::vector<std::string> pieces;
    ASSERT_EQ(LoadContacts(w.ctx, pieces), 1);
    FillContactLists(w.ctx, pieces);
    RefreshGroupList(w.ctx);
    ASSERT_EQ(w.window.model.groups.Count(), 3u);
    EXPECT_EQ(w.window.prompt.Text(), "") << "the load's own groups are in its counts line";

    std::vector<IncomingMessage> messages;
    ASSERT_EQ(SyncMessages(w.ctx, messages), 1);
    ASSERT_NE(w.session.ChatsToRefresh().find(sample::kGroupFamily), std::string::npos)
        << w.session.ChatsToRefresh();
    RefreshGroupList(w.ctx, NewGroupsLine::Say);

    const std::vector<Row> groups = Rows(w.window.model.groups);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[3][testing::kOrdinal], "4");
    EXPECT_EQ(groups[3][testing::kName], "家人群");
    EXPECT_EQ(groups[3][testing::kUserName], sample::kGroupFamily);
    EXPECT_EQ(w.session.ChatsToRefresh(), "");
    // The list grew past the login's counts line: the prompt box says by what.
    EXPECT_EQ(w.window.prompt.Text(), "新增群：家人群\r\n");
}

TEST(ContactLists, FailedExchangesAddNothing) {
    SyncWorld w;
    ASSERT_TRUE(w.OpenSession());
    w.service->InjectFault(sim::Endpoint::GetContact, {.kind = sim::FaultKind::CloseConnection});
    w.service->InjectFault(sim::Endpoint::BatchGetContact, {.kind = sim::FaultKind::Http500});

    std::vector<std::string> pieces{"left over"};
    EXPECT_EQ(LoadContacts(w.ctx, pieces), 0);
    EXPECT_TRUE(pieces.empty());
    RefreshGroupList(w.ctx);
    EXPECT_EQ(w.window.model.groups.Count(), 0u);
    // The groups it asked for wait for the next refresh.
    EXPECT_EQ(w.session.ChatsToRefresh(), std::string(sample::kGroupNameless) + "," +
                                              std::string(sample::kGroupWithoutSelf) + ",");
    EXPECT_EQ(BatchGetContacts(w.ctx, ""), "");
}

}  // namespace
}  // namespace wxp::wechat
