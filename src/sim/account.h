#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wxp::sim {

// One member of a group chat as the service lists it.
struct GroupMember {
    std::string userName;
    std::string nickName;     // may hold emoji spans; may be empty
    std::string displayName;  // the member's in-group name
    int attrStatus = 0;
};

// How a contact's entry in the webwxgetcontact reply is broken, for tests of a client that must
// not take a malformed entry for a friend. The entry's HeadImgUrl still names the contact, so a
// client that cuts the reply's text would find a user name in it.
enum class EntryDamage {
    None,
    UserNameNumber,  // "UserName": a number
    NickNameArray,   // "NickName": an array holding the name
    EntryArray,      // the entry is an array holding the contact object
};

// A contact of the simulated account: a friend, an official or special account, or a group
// chat (user name beginning with "@@"). Texts are UTF-8 as the service sends them; emoji are
// the service's HTML spans, e.g. <span class="emoji emoji1f604"></span>.
struct Contact {
    std::string userName;
    std::string nickName;
    std::string remarkName;
    std::string signature;
    std::string province;
    std::string city;
    std::string alias;
    std::string pyInitial;
    std::string pyQuanPin;
    std::string keyWord;
    int sex = 0;
    int verifyFlag = 0;  // 0 person, 8 official account, 24 service account, 56 "weixin"
    int contactFlag = 3;
    int snsFlag = 0;
    int attrStatus = 0;
    int statues = 0;
    std::uint64_t ownerUin = 0;
    std::uint32_t headSeq = 0;
    // Listed by webwxgetcontact. Groups not saved to the contact book are not, and are
    // only learnt through webwxinit, webwxsync and webwxbatchgetcontact.
    bool inContactList = true;
    EntryDamage damage = EntryDamage::None;
    // Groups only.
    std::vector<GroupMember> members;
    std::string encryChatRoomId;

    bool IsGroup() const { return userName.rfind("@@", 0) == 0; }
    bool HasMember(std::string_view name) const;
};

// The whole simulated account: the own user and everything the service knows about it.
struct Account {
    std::uint64_t uin = 0;
    Contact self;
    std::vector<Contact> contacts;
    // The recent chats of the init reply, in order (user names).
    std::vector<std::string> recentChats;
    // Chats the first message sync names in its status notice (user names), as the phone's
    // conversation list; groups among them that nobody listed yet reach the client only
    // through this notice.
    std::vector<std::string> phoneChats;

    const Contact* Find(std::string_view userName) const;
    const Contact* FindByNick(std::string_view nickName) const;
};

// The small fixed account that tests and the demo use. Its names are constants below.
Account SampleAccount();

// The demo's account: the sample account with a few dozen more friends under everyday names,
// more group chats with the own account among their members, and more official accounts, so
// that the lists look like those of a real shop owner. Every sample name below stays valid.
Account DemoAccount();

// A large account for benchmarks: `friends` people, `groups` group chats (most with the own
// account among 3 to 40 members, a few without it, a few without a name of their own), some
// official accounts and the special contacts. Same seed, same account.
Account GenerateAccount(int friends, int groups, std::uint32_t seed = 1);

// Well-known user names of SampleAccount().
namespace sample {
inline constexpr std::string_view kSelf = "@c4e6a8b0d2f4a6c8e0b2d4f6a8c0e2b4";
inline constexpr std::uint64_t kSelfUin = 2123456789;
// 林小雨 with an emoji span.
inline constexpr std::string_view kFriendLin = "@1b3d5f7a9c2e4a6b8d0f1e3c5a7b9d2f";
// "Tom Lee" (ASCII space).
inline constexpr std::string_view kFriendTom =
    "@8c1e3a5b7d9f0b2d4f6a8c0e2b4d6f8a1c3e5b7d9f0a2c4e6b8d0f1a3c5e7b9d";
// 王　芳 (full-width space).
inline constexpr std::string_view kFriendWang = "@2e4a6c8e0b2d4f6a8c0e2b4d6f8a0c2e";
// "阿杰"的小店 (double quotes).
inline constexpr std::string_view kFriendJie =
    "@3f5a7c9e1b3d5f7a9c1e3b5d7f9a1c3e5b7d9f1a3c5e7b9d1f3a5c7e9b1d3f5a";
// 小红 + emoji span + blank + 花花.
inline constexpr std::string_view kFriendHong = "@4a6c8e0b2d4f6a8c0e2b4d6f8a0c2e4b";
// 老周, remark name 周师傅.
inline constexpr std::string_view kFriendZhou = "@5b7d9f1a3c5e7b9d1f3a5c7e9b1d3f5a";
// Not a friend; member of groups.
inline constexpr std::string_view kStrangerWang =
    "@5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b1c2d3e4f5a6b";
inline constexpr std::string_view kOfficialWeather =
    "@7d2f9a4c6e8b0d1f3a5c7e9b2d4f6a8c";  // VerifyFlag 8
inline constexpr std::string_view kServicePay =
    "@6e8a0c2e4b6d8f0a2c4e6b8d0f2a4c6e";  // VerifyFlag 24
// 周末爬山群: saved, the own account among its members and its owner.
inline constexpr std::string_view kGroupHiking =
    "@@4f2a9e0c7b3d58a1e6f0c2b9d4a7e3f1c8b5a2d9e6f3c0b7a4d1e8f5c2b9a6d3";
// 读书会 + emoji span: saved, the own account among its members.
inline constexpr std::string_view kGroupBooks =
    "@@6a8c0e2b4d6f8a0c2e4b6d8f0a2c4e6b8d0f2a4c6e8b0d2f4a6c8e0b2d4f6a8c";
// No name of its own; not saved; in the init reply's recent chats.
inline constexpr std::string_view kGroupNameless =
    "@@d3c2b1a0f9e8d7c6b5a4f3e2d1c0b9a8f7e6d5c4b3a2f1e0d9c8b7a6f5e4d3c2";
// 同学会: the own account is not a member; in the init reply's recent chats.
inline constexpr std::string_view kGroupWithoutSelf =
    "@@9b7d5f3a1c9e7b5d3f1a9c7e5b3d1f9a7c5e3b1d9f7a5c3e1b9d7f5a3c1e9b7d";
// 家人群: not saved, not in the init reply; named only by the first sync's status notice.
inline constexpr std::string_view kGroupFamily =
    "@@1c3e5a7b9d1f3a5c7e9b1d3f5a7c9e1b3d5f7a9c1e3b5d7f9a1c3e5b7d9f1a3c";
}  // namespace sample

}  // namespace wxp::sim
