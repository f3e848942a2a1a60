/*
 * Builds the simulated accounts the service answers from, and looks contacts up in them. The
 * helpers Person, Group, Member and Special set the fields each kind of contact carries, and three
 * makers fill an Account with them. SampleAccount is fixed. DemoAccount extends it with seeded
 * friends, groups and official accounts. GenerateAccount derives everything from one seeded
 * mt19937, so the same arguments give the same account as long as the draws happen in the same
 * order. The lookups are linear scans that return pointers into the account, which stay valid only
 * until its contacts vector changes.
 */
#include "sim/account.h"

#include <algorithm>
#include <random>

namespace wxp::sim {

// A linear scan comparing user names byte for byte.
bool Contact::HasMember(std::string_view name) const {
    return std::any_of(members.begin(), members.end(),
                       [&](const GroupMember& m) { return m.userName == name; });
}

const Contact* Account::Find(std::string_view userName) const {
    // The own user is kept outside `contacts`, so it is checked first.
    if (userName == self.userName) return &self;
    for (const auto& c : contacts) {
        if (c.userName == userName) return &c;
    }
    return nullptr;
}

const Contact* Account::FindByNick(std::string_view nickName) const {
    // Returns the first exact match; nick names need not be unique, and the own user is not
    // searched.
    for (const auto& c : contacts) {
        if (c.nickName == nickName) return &c;
    }
    return nullptr;
}

namespace {

Contact Person(std::string_view userName, std::string nick, int sex, std::uint32_t seq) {
    Contact c;
    c.userName = userName;
    c.nickName = std::move(nick);
    c.sex = sex;
    c.headSeq = seq;
    c.snsFlag = 17;
    c.attrStatus = 102501;
    return c;
}

Contact Group(std::string_view userName, std::string nick, std::uint32_t seq, std::string encry) {
    Contact c;
    c.userName = userName;
    c.nickName = std::move(nick);
    c.headSeq = seq;
    c.contactFlag = 2;
    c.encryChatRoomId = std::move(encry);
    return c;
}

GroupMember Member(std::string_view userName, std::string nick, std::string display = {}) {
    return GroupMember{std::string(userName), std::move(nick), std::move(display), 102437};
}

Contact Special(std::string_view userName, std::string nick, int verifyFlag, std::string py,
                std::string quanPin, std::string keyWord) {
    Contact c;
    c.userName = userName;
    c.nickName = std::move(nick);
    c.verifyFlag = verifyFlag;
    // The contact flag follows the verify flag: "filehelper" (0) gets 0, while "weixin" (56) and
    // the official accounts get 3.
    c.contactFlag = verifyFlag == 0 ? 0 : 3;
    c.pyInitial = std::move(py);
    c.pyQuanPin = std::move(quanPin);
    c.keyWord = std::move(keyWord);
    return c;
}

}  // namespace

Account SampleAccount() {
    using namespace sample;
    Account a;
    a.uin = kSelfUin;
    // The own user is stored in `self`, not in `contacts`; Find reaches it separately.
    a.self = Person(kSelf, "陈晓明<span class=\"emoji emoji1f604\"></span>", 1, 1371002588);

    Contact weather =
        Special(kOfficialWeather, "城市天气播报", 8, "CSTQBB", "chengshitianqibobao", "gh_");
    weather.signature = "每天早上推送本地天气。";
    weather.province = "北京";
    weather.alias = "citywx";
    weather.headSeq = 620114377;
    a.contacts.push_back(weather);

    Contact lin =
        Person(kFriendLin, "林小雨<span class=\"emoji emoji1f33c\"></span>", 2, 684201733);
    lin.pyInitial = "LXY";
    lin.pyQuanPin = "linxiaoyu";
    lin.province = "浙江";
    lin.city = "杭州";
    a.contacts.push_back(lin);

    Contact hiking =
        Group(kGroupHiking, "周末爬山群", 702110046, "@0a1b2c3d4e5f60718293a4b5c6d7e8f9");
    hiking.pyInitial = "ZMPSQ";
    hiking.pyQuanPin = "zhoumopashanqun";
    hiking.ownerUin = kSelfUin;
    hiking.statues = 1;
    // The second argument is the member's nick name, and a display name is set only for the
    // friend; Member leaves it empty otherwise.
    hiking.members = {Member(kSelf, a.self.nickName), Member(kFriendLin, lin.nickName, "小雨"),
                      Member(kStrangerWang, "王大锤")};
    a.contacts.push_back(hiking);

    a.contacts.push_back(Person(kFriendTom, "Tom Lee", 1, 684201801));
    a.contacts.push_back(Person(kFriendWang, "王　芳", 2, 684201802));
    a.contacts.push_back(Person(kFriendJie, "\"阿杰\"的小店", 1, 684201803));
    a.contacts.push_back(
        Person(kFriendHong, "小红<span class=\"emoji emoji1f338\"></span> 花花", 2, 684201804));
    Contact zhou = Person(kFriendZhou, "老周", 1, 684201805);
    zhou.remarkName = "周师傅";
    a.contacts.push_back(zhou);

    Contact pay = Special(kServicePay, "微信支付", 24, "WXZF", "weixinzhifu", "gh_");
    pay.headSeq = 620114400;
    a.contacts.push_back(pay);
    a.contacts.push_back(Special("weixin", "微信团队", 56, "WXTD", "weixintuandui", "wei"));
    a.contacts.push_back(
        Special("filehelper", "文件传输助手", 0, "WJCSZS", "wenjianchuanshuzhushou", "fil"));

    Contact books = Group(kGroupBooks, "读书会<span class=\"emoji emoji1f4da\"></span>", 702110061,
                          "@1b2c3d4e5f60718293a4b5c6d7e8f90a");
    books.members = {Member(kFriendHong, "小红<span class=\"emoji emoji1f338\"></span> 花花"),
                     Member(kSelf, a.self.nickName, "晓明"), Member(kFriendTom, "Tom Lee")};
    a.contacts.push_back(books);

    // An empty nick name gives clients a group with no name of its own.
    Contact nameless = Group(kGroupNameless, "", 702110090, "@7f6e5d4c3b2a19081726354453627180");
    nameless.inContactList = false;
    nameless.members = {Member(kStrangerWang, "王大锤"), Member(kSelf, a.self.nickName),
                        Member(kFriendTom, "Tom Lee")};
    a.contacts.push_back(nameless);

    Contact classmates =
        Group(kGroupWithoutSelf, "同学会", 702110102, "@2c3d4e5f60718293a4b5c6d7e8f90a1b");
    classmates.inContactList = false;
    classmates.members = {Member(kFriendLin, lin.nickName), Member(kStrangerWang, "王大锤")};
    a.contacts.push_back(classmates);

    Contact family = Group(kGroupFamily, "家人群", 702110117, "@3d4e5f60718293a4b5c6d7e8f90a1b2c");
    family.inContactList = false;
    family.members = {Member(kSelf, a.self.nickName), Member(kFriendZhou, "老周"),
                      Member(kFriendWang, "王　芳")};
    a.contacts.push_back(family);

    // Kept in the init reply's order; kGroupFamily is left out here and appears only among
    // phoneChats.
    a.recentChats = {"filehelper", std::string(kGroupNameless), std::string(kFriendLin),
                     std::string(kGroupWithoutSelf), "weixin"};
    a.phoneChats = {"filehelper", std::string(kGroupFamily), std::string(kFriendLin),
                    std::string(kGroupNameless)};
    return a;
}

namespace {

// Each call makes `digits` draws, so changing a length shifts every later value from the
// generator.
std::string Hex(std::mt19937& rng, int digits) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    s.reserve(digits);
    for (int i = 0; i < digits; ++i) s += kHex[rng() % 16];
    return s;
}

std::string Pick(std::mt19937& rng, const std::vector<std::string>& from) {
    // Makes one draw per pick.
    return from[rng() % from.size()];
}

// Nick names in the shapes that matter to a client: plain Chinese, Latin with blanks,
// full-width blanks, quotes and emoji spans.
std::string MakeNick(std::mt19937& rng, int i) {
    static const std::vector<std::string> kFamily = {"王", "李", "张", "刘", "陈", "杨", "赵",
                                                     "黄", "周", "吴", "徐", "孙", "胡", "朱"};
    static const std::vector<std::string> kGiven = {"伟", "芳", "娜", "秀英", "敏", "静", "丽",
                                                    "强", "磊", "洋", "艳",   "勇", "军", "杰"};
    static const std::vector<std::string> kLatin = {"Amy", "Leo", "Kate", "Max", "Zoe", "Sam"};
    static const std::vector<std::string> kEmoji = {"1f604", "1f33c", "1f338", "1f4da", "2600"};
    // Four shapes come from i % 7 being 0 to 3, and the rest use the default; for example, i = 9
    // gives 9 % 7 = 2, a quoted name followed by "9".
    switch (i % 7) {
        case 0:
            return Pick(rng, kLatin) + " " + Pick(rng, kLatin) + std::to_string(i);
        case 1:
            return Pick(rng, kFamily) + "\u3000" + Pick(rng, kGiven);
        case 2:
            return "\"" + Pick(rng, kFamily) + Pick(rng, kGiven) + "\"" + std::to_string(i);
        case 3:
            return Pick(rng, kFamily) + Pick(rng, kGiven) + "<span class=\"emoji emoji" +
                   Pick(rng, kEmoji) + "\"></span>";
        default:
            return Pick(rng, kFamily) + Pick(rng, kGiven) + std::to_string(i);
    }
}

}  // namespace

Account GenerateAccount(int friends, int groups, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Account a;
    // The uin falls between 2100000000 and 2189999999.
    a.uin = 2100000000u + rng() % 90000000u;
    a.self = Person("@" + Hex(rng, 32), "测试账号<span class=\"emoji emoji1f604\"></span>", 1,
                    static_cast<std::uint32_t>(rng()));
    a.contacts.reserve(static_cast<std::size_t>(friends + groups + 8));
    for (int i = 0; i < friends; ++i) {
        // Every third friend (i = 0, 3, 6…) gets a 32-digit user name; the others get 64 digits.
        Contact c = Person("@" + Hex(rng, i % 3 == 0 ? 32 : 64), MakeNick(rng, i),
                           1 + static_cast<int>(rng() % 2), static_cast<std::uint32_t>(rng()));
        // Friends 0, 11, 22… get a remark name.
        if (i % 11 == 0) c.remarkName = "备注" + std::to_string(i);
        a.contacts.push_back(std::move(c));
    }
    for (int i = 0; i < 5; ++i) {
        // The first official account gets verify flag 24, and the other four get 8.
        a.contacts.push_back(Special("@" + Hex(rng, 32), "公众号" + std::to_string(i),
                                     i == 0 ? 24 : 8, "", "", "gh_"));
    }
    a.contacts.push_back(Special("weixin", "微信团队", 56, "WXTD", "weixintuandui", "wei"));
    a.contacts.push_back(
        Special("filehelper", "文件传输助手", 0, "WJCSZS", "wenjianchuanshuzhushou", "fil"));

    for (int g = 0; g < groups; ++g) {
        // Groups 7, 27, 47… get an empty nick name.
        Contact c = Group("@@" + Hex(rng, 64), g % 20 == 7 ? "" : "群聊" + std::to_string(g),
                          static_cast<std::uint32_t>(rng()), "@" + Hex(rng, 32));
        // Groups 4, 9, 14… are not in the contact list.
        c.inContactList = g % 5 != 4;
        // Groups 3, 13, 23… leave out the own account.
        const bool withSelf = g % 10 != 3;
        // Between 3 and 40 draws; repeated picks are skipped, so a group may get fewer members,
        // and with no friends it gets none.
        const int count = 3 + static_cast<int>(rng() % 38);
        for (int m = 0; m < count && friends > 0; ++m) {
            // The first `friends` entries of `contacts` are the people pushed above, so only
            // friends are picked.
            const auto& f = a.contacts[rng() % static_cast<unsigned>(friends)];
            if (!c.HasMember(f.userName)) c.members.push_back(Member(f.userName, f.nickName));
        }
        // The own account is appended after the friends.
        if (withSelf) c.members.push_back(Member(a.self.userName, a.self.nickName));
        a.contacts.push_back(std::move(c));
    }

    a.recentChats = {"filehelper"};
    a.phoneChats = {"filehelper"};
    // Groups missing from the contact list fill recentChats until it holds six (filehelper plus
    // five groups), then phoneChats; the loop stops once phoneChats also holds six.
    for (const auto& c : a.contacts) {
        if (c.IsGroup() && !c.inContactList) {
            (a.recentChats.size() < 6 ? a.recentChats : a.phoneChats).push_back(c.userName);
            if (a.phoneChats.size() >= 6) break;
        }
    }
    // With no friends the front entry would be an official account, hence the guard.
    if (friends > 0) a.recentChats.push_back(a.contacts.front().userName);
    a.recentChats.push_back("weixin");
    return a;
}

Account DemoAccount() {
    // New contacts are only appended, so every sample name and its contact stay as they are.
    Account a = SampleAccount();
    // A fixed seed: the demo's user names stay the same from run to run.
    std::mt19937 rng(20240101);
    static const char* const kFriends[] = {
        "张伟",      "李娜",        "王磊",      "刘洋",
        "陈静",      "杨帆",        "赵敏",      "黄晓燕",
        "周杰",      "吴桐",        "徐丽华",    "孙浩然",
        "胡一菲",    "朱建国",      "高雅",      "郭小龙",
        "何欣",      "马超",        "罗丹",      "梁思远",
        "宋佳",      "郑凯",        "谢婷婷",    "韩梅梅",
        "唐糖",      "冯晓",        "Lucy Chen", "Kevin Zhang",
        "Amy 王",    "快递 刘师傅", "花店 阿芳", "<span class=\"emoji emoji2600\"></span>晴天",
        "宝妈 小雪", "健身教练 Max"};
    // Each use pre-increments the counter, so the first friend gets 684210001.
    std::uint32_t seq = 684210000;
    std::vector<Contact> friends;
    for (const char* nick : kFriends)
        friends.push_back(Person("@" + Hex(rng, 32), nick, 1 + static_cast<int>(rng() % 2), ++seq));
    // The indices follow the order of kFriends.
    friends[3].remarkName = "刘总（大客户）";
    friends[10].remarkName = "徐姐";

    // Self comes first, then friends[first] up to first+count, cut at the end of the list; the
    // groups cover 0–11, 8–22 and 18–31, so they overlap.
    auto group = [&](std::string nick, std::size_t first, std::size_t count) {
        Contact g = Group("@@" + Hex(rng, 64), std::move(nick), ++seq, "@" + Hex(rng, 32));
        g.ownerUin = a.uin;
        g.members.push_back(Member(a.self.userName, a.self.nickName));
        for (std::size_t i = first; i < first + count && i < friends.size(); ++i)
            g.members.push_back(Member(friends[i].userName, friends[i].nickName));
        return g;
    };
    // Elements of a braced list are evaluated left to right, so the three groups draw from rng and
    // seq in a fixed order.
    std::vector<Contact> groups = {group("新品推荐群", 0, 12), group("老客户福利群", 8, 15),
                                   group("同城团购群", 18, 14)};

    // The groups were built before this line copied their members' names, so moving the friends
    // out does not touch the names in use.
    for (Contact& f : friends) a.contacts.push_back(std::move(f));
    for (Contact& g : groups) a.contacts.push_back(std::move(g));
    Contact news =
        Special("@" + Hex(rng, 32), "每日新闻早知道", 8, "MRXWZZD", "meirixinwenzaozhidao", "gh_");
    news.headSeq = ++seq;
    a.contacts.push_back(news);
    Contact express =
        Special("@" + Hex(rng, 32), "快递查询助手", 24, "KDCXZS", "kuaidichaxunzhushou", "gh_");
    express.headSeq = ++seq;
    a.contacts.push_back(express);
    return a;
}

}  // namespace wxp::sim
