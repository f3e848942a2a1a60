#include "wechat/contacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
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

    std::vector<domain::Contact> contacts;
    ASSERT_EQ(LoadContacts(w.ctx, contacts), 1);
    FillContactLists(w.ctx, std::move(contacts));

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
    std::vector<domain::Contact> contacts;
    ASSERT_EQ(LoadContacts(w.ctx, contacts), 1);
    FillContactLists(w.ctx, std::move(contacts));

    const auto name = [&](std::string_view user) {
        const auto row = w.window.model.friends.IndexOf(user);
        return row ? w.window.model.friends.At(*row)->name : "(none)";
    };
    EXPECT_EQ(name(sample::kFriendTom), "Tab here🇨🇳");
    EXPECT_EQ(name(sample::kFriendZhou), "老周 👍🏻\\店");
    EXPECT_EQ(name(sample::kFriendWang), "\"王\", 芳");
}

// A contact reply written by hand in the service's layout, for what the sample account
// cannot show.
std::string Entry(const std::string& user, const std::string& nick, const std::string& verify = "0",
                  const std::string& extra = "") {
    return "{\n\"Uin\": 0,\n\"UserName\": \"" + user + "\",\n\"NickName\": \"" + nick +
           "\",\n\"HeadImgUrl\": \"/cgi-bin/mmwebwx-bin/webwxgeticon?seq=1&username=" + user +
           "&skey=@k\",\n\"MemberList\": [],\n\"RemarkName\": \"\",\n" + extra +
           "\"VerifyFlag\": " + verify + ",\n\"EncryChatRoomId\": \"\"\n}";
}

std::string ContactReplyOf(const std::vector<std::string>& entries) {
    std::string list;
    for (const std::string& entry : entries) list += (list.empty() ? "" : ",") + entry;
    return "{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n}\n,\"MemberCount\": " +
           std::to_string(entries.size()) + ",\n\"MemberList\": [" + list + "],\n\"Seq\": 0\n}\n";
}

// The first entry is kept; official and service accounts (a positive VerifyFlag) are not;
// "@@" names go to the groups; a user listed twice is shown once; names are cleaned of
// escapes, emoji markup and line breaks; a nested object's flag is not the entry's.
TEST(ContactLists, ReadSortsEntriesByUserNameAndVerifyFlag) {
    testing::LocalWorld w;
    ContactReply read = ReadContactList(ContactReplyOf({
        Entry("@a", "A"),
        Entry("@@g", R"(G<span class=\"emoji emoji1f604\"></span>)"),
        Entry("@svc", "S", "8"),
        Entry("@a", "A again"),
        Entry("@b", "B", "24"),
        Entry("@neg", "N", "-8"),
        Entry("@c", R"(C\t\u738b\"x\"\\)", "null", "\"Extra\": {\"VerifyFlag\": 8},\n"),
    }));
    ASSERT_TRUE(read.complete && read.hasRet && read.listIsArray);
    FillContactLists(w.ctx, std::move(read.contacts));
    EXPECT_EQ(
        Rows(w.window.model.friends),
        (std::vector<Row>{
            {"1", "A", "@a", "mmwebwx-bin/webwxgeticon?seq=1&username=@a&skey=@k", ""},
            {"2", "N", "@neg", "mmwebwx-bin/webwxgeticon?seq=1&username=@neg&skey=@k", ""},
            {"3", "C 王\"x\"\\", "@c", "mmwebwx-bin/webwxgeticon?seq=1&username=@c&skey=@k", ""}}));
    EXPECT_EQ(Rows(w.window.model.groups),
              (std::vector<Row>{
                  {"1", "G😄", "@@g", "mmwebwx-bin/webwxgeticon?seq=1&username=@@g&skey=@k", ""}}));
}

// A member of the wrong type makes its entry no contact, whichever member it is; the same
// member given twice counts as its last value; a nested object's members are not the entry's.
TEST(ContactLists, ReadSkipsEntriesWithMembersOfTheWrongType) {
    const std::vector<std::string> entries = {
        Entry("@ok1", "ok"),
        R"({"UserName": 5, "NickName": "x", "HeadImgUrl": "/cgi-bin/u=@n"})",
        R"({"UserName": "@nick", "NickName": ["x"], "HeadImgUrl": "/cgi-bin/u=@nick"})",
        R"({"UserName": "@nohead", "NickName": "x"})",
        Entry("@flagtext", "x", "\"0\""),
        Entry("@members", "x", "0", "\"MemberList\": {},\n"),
        Entry("@twice", "x", "0", "\"UserName\": null,\n"),
        "[" + Entry("@inarray", "x") + "]",
        "\"@text\"",
        R"({"Inner": {"UserName": "@inner", "NickName": "x", "HeadImgUrl": "y"}})",
        Entry("@ok2", "ok", "0", "\"NickName\": \"last\",\n"),
    };
    const ContactReply read = ReadContactList(ContactReplyOf(entries));
    ASSERT_TRUE(read.complete);
    std::vector<std::string> users;
    for (const domain::Contact& c : read.contacts) users.push_back(c.userName + " " + c.name);
    EXPECT_EQ(users, (std::vector<std::string>{"@ok1 ok", "@ok2 last"}));
}

// Bytes that are not UTF-8 inside a name read as U+FFFD; the rest of the reply is untouched.
TEST(ContactLists, ReadReplacesInvalidUtf8InNames) {
    const ContactReply read = ReadContactList(ContactReplyOf({Entry("@a",
                                                                    "A\xff\xfe"
                                                                    "B"),
                                                              Entry("@b",
                                                                    "\xe7\x8e"
                                                                    "x"),
                                                              Entry("@c", "C")}));
    ASSERT_TRUE(read.complete);
    ASSERT_EQ(read.contacts.size(), 3u);
    EXPECT_EQ(read.contacts[0].name,
              "A\xEF\xBF\xBD\xEF\xBF\xBD"
              "B");
    EXPECT_EQ(read.contacts[1].name,
              "\xEF\xBF\xBD"
              "x");
    EXPECT_EQ(read.contacts[2].name, "C");
}

// A reply cut anywhere (inside a name's multi-byte character or escape, between entries, after
// the list) is not a contact list and yields no contacts; nor is one whose list is no list.
TEST(ContactLists, ReadRefusesEveryCutReply) {
    const std::string reply =
        ContactReplyOf({Entry("@a", R"(王\u738b\"<span class=\"emoji emoji1f604\"></span>)"),
                        Entry("@b", "B\xff")});
    ASSERT_EQ(ReadContactList(reply).contacts.size(), 2u);
    const std::size_t end = reply.find_last_not_of(" \n") + 1;
    for (std::size_t cut = 0; cut < end; ++cut) {
        const ContactReply read = ReadContactList(std::string_view(reply).substr(0, cut));
        EXPECT_FALSE(read.complete) << cut;
        EXPECT_TRUE(read.contacts.empty()) << cut;
    }
    const ContactReply notAList =
        ReadContactList(R"({"BaseResponse": {"Ret": 0}, "MemberList": {"UserName": "@a"}})");
    EXPECT_TRUE(notAList.complete && notAList.hasRet);
    EXPECT_FALSE(notAList.listIsArray);
}

// A batch reply's groups: only those that list the account among their members (a member whose
// user name is not a string is no member), named by topic or else by their members.
TEST(ContactLists, ReadGroupBatchKeepsTheAccountsGroups) {
    const auto group = [](const std::string& user, const std::string& topic,
                          const std::string& members) {
        return "{\"UserName\": \"" + user + "\", \"NickName\": \"" + topic +
               "\", \"HeadImgUrl\": \"/cgi-bin/mmwebwx-bin/webwxgetheadimg?username=" + user +
               "\", \"MemberList\": [" + members + "], \"EncryChatRoomId\": \"@e\"}";
    };
    const auto member = [](const std::string& user, const std::string& nick) {
        return "{\"UserName\": " + user + ", \"NickName\": \"" + nick + "\"}";
    };
    const std::string reply =
        "{\"BaseResponse\": {\"Ret\": 0}, \"Count\": 5, \"ContactList\": [" +
        group("@@topic", "书友", member("\"@me\"", "我")) + "," +
        group("@@nameless", "",
              member("\"@x\"", R"(小\t王)") + "," + member("\"@y\"", "") + "," +
                  member("\"@me\"", "我")) +
        "," + group("@@numbered", "假", member("7", "@me") + "," + member("\"@me2\"", "@me")) +
        "," + group("@friend", "朋友", member("\"@me\"", "我")) + "," +
        group("@@other", "别人的", member("\"@x\"", "x")) + "]}";
    const ContactReply read = ReadGroupBatch(reply, "@me", "&skey=@s");
    ASSERT_TRUE(read.complete && read.hasRet && read.listIsArray);
    std::vector<Row> groups;
    for (const domain::Contact& c : read.contacts)
        groups.push_back({c.userName, c.name, c.headImage});
    EXPECT_EQ(groups,
              (std::vector<Row>{
                  {"@@topic", "书友", "mmwebwx-bin/webwxgetheadimg?username=@@topic&skey=@s"},
                  {"@@nameless", "小 王、我、",
                   "mmwebwx-bin/webwxgetheadimg?username=@@nameless&skey=@s"}}));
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

    std::vector<domain::Contact> contacts;
    ASSERT_EQ(LoadContacts(w.ctx, contacts), 1);
    FillContactLists(w.ctx, std::move(contacts));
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
    std::vector<domain::Contact> contacts;
    ASSERT_EQ(LoadContacts(w.ctx, contacts), 1);
    FillContactLists(w.ctx, std::move(contacts));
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

    std::vector<domain::Contact> contacts{domain::Contact{}};
    EXPECT_EQ(LoadContacts(w.ctx, contacts), 0);
    EXPECT_TRUE(contacts.empty());
    RefreshGroupList(w.ctx);
    EXPECT_EQ(w.window.model.groups.Count(), 0u);
    // The groups it asked for wait for the next refresh.
    EXPECT_EQ(w.session.ChatsToRefresh(), std::string(sample::kGroupNameless) + "," +
                                              std::string(sample::kGroupWithoutSelf) + ",");
    EXPECT_EQ(BatchGetContacts(w.ctx, ""), "");
}

}  // namespace
}  // namespace wxp::wechat
