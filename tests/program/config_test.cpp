/*
 * Checks the INI reader, the mapping of its entries onto Config, and the loading of a
 * configuration file from disk. ParseIni turns text into (section, key, value, line) entries plus
 * diagnostics of the form "file:line: ...". ParseConfig builds on those entries: a value that
 * cannot be used keeps its default and adds a diagnostic. LoadConfig puts a file check in front of
 * parsing, setting either fileFound or a "path: reason" refusal. Tests compare whole Config values
 * against Config{}, so the documented listing doubles as the specification of the defaults.
 */
#include "program/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "program/ini_reader.h"
#include "support/temp_dir.h"

namespace wxp::program {
namespace {

// How single lines are read: value kept, or the line reported.
TEST(IniReaderTest, LinesTable) {
    // Each case is one line under a section header, with the value expected from it, or nullptr
    // when the line must be rejected.
    struct Case {
        const char* line;
        const char* value;  // nullptr: the line is reported and yields no entry
    };
    // A ';' starts a comment only after whitespace, so "你好;再见" is kept whole while "a;b ; note"
    // gives "a;b". Double quotes keep everything inside them. A '#' inside a value is plain text.
    const Case cases[] = {
        {"Key=value", "value"},
        {"  Key  =   value with  spaces   ", "value with  spaces"},
        {"Key=", ""},
        {"Key=30          ; seconds", "30"},
        {"Key=\t; only a comment", ""},
        {"Key=你好;再见", "你好;再见"},  // ';' inside a value is kept
        {"Key=a;b ; note", "a;b"},
        {"Key=\" ; kept \"  ; note", " ; kept "},  // quotes keep everything
        {"Key=\"\"", ""},
        {"Key=x # not a comment", "x # not a comment"},
        {"Key=a=b", "a=b"},
        {"Key=你好！😀", "你好！😀"},
        {"Key=\"unclosed", nullptr},
        {"Key=\"a\" trailing", nullptr},
        {"no equals sign", nullptr},
        {"=value", nullptr},
        {"Key=\xC4\xE3\xBA\xC3", nullptr},  // GBK bytes, not UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const IniParse parse = ParseIni(std::string("[s]\n") + c.line + "\n", "t.ini");
        if (c.value == nullptr) {
            EXPECT_TRUE(parse.entries.empty());
            ASSERT_EQ(parse.diagnostics.size(), 1u);
            EXPECT_TRUE(parse.diagnostics[0].starts_with("t.ini:2: ")) << parse.diagnostics[0];
        } else {
            EXPECT_TRUE(parse.diagnostics.empty());
            ASSERT_EQ(parse.entries.size(), 1u);
            EXPECT_EQ(parse.entries[0].key, "Key");
            EXPECT_EQ(parse.entries[0].value, c.value);
        }
    }
}

TEST(IniReaderTest, SectionsCommentsAndLineNumbers) {
    const IniParse parse = ParseIni(
        "\xEF\xBB\xBF; leading comment\r\n"
        "orphan=1\r\n"
        "[a]\r\n"
        "# comment\r\n"
        "\r\n"
        "x=1\r\n"
        "[broken\r\n"
        "y=2\r\n"
        "[ b ]  ; note\r\n"
        "z=3",
        "f.ini");
    ASSERT_EQ(parse.entries.size(), 2u);
    EXPECT_EQ(parse.entries[0].section, "a");
    EXPECT_EQ(parse.entries[0].line, 6);
    // y=2 follows a broken header: it must not fall into [a].
    EXPECT_EQ(parse.entries[1].section, "b");
    EXPECT_EQ(parse.entries[1].key, "z");
    EXPECT_EQ(parse.entries[1].value, "3");
    EXPECT_EQ(parse.entries[1].line, 10);
    ASSERT_EQ(parse.diagnostics.size(), 3u);
    EXPECT_TRUE(parse.diagnostics[0].starts_with("f.ini:2: ")) << parse.diagnostics[0];
    EXPECT_TRUE(parse.diagnostics[1].starts_with("f.ini:7: ")) << parse.diagnostics[1];
    EXPECT_TRUE(parse.diagnostics[2].starts_with("f.ini:8: ")) << parse.diagnostics[2];
}

// The listing the program documents as its configuration file, read back as written.
TEST(ConfigTest, DocumentedFileGivesTheDefaults) {
    const char* text = R"([endpoints]
LoginHost=login.wx.qq.com
QrImageHost=login.weixin.qq.com
DefaultWebHost=wx.qq.com
PushHostPrefix=webpush.
FileHostPrefix=file.
AllowedDomains=qq.com, weixin.qq.com, wechat.com  ; where a login may lead, besides the hosts' own
[app]
AppTitle=wxpilot
HistoryDays=90   ; history rows older than this are removed at start; 0 keeps all
ResumeWork=true  ; start again after the first login what ran at the last stop
OnScanNeeded=    ; program run with the QR image's path and the login address
[network]
CaFile=          ; extra trusted CA certificates (PEM); the system store is always used too
Proxy=           ; optional proxy for all requests
[marketing]
AutoReply=false          ; press the start button once the login is complete
AutoAcceptFriends=true   ; a_同意加好友选择框
Greeting=你好！           ; a_发送消息编辑框
GroupBroadcast=false     ; b_开启选择框, ticked once the login is complete
GroupAutoRemark=false    ; b_自动删除发送失败的群选择框
GroupInterval=30         ; b_发送间隔时间
GroupCycles=0            ; b_循环次数
GroupTargets=            ; group names to tick, comma-separated; * ticks all
FriendBroadcast=false    ; c_开启选择框
FriendAutoRemark=false   ; c_自动删除发送失败的群选择框
FriendInterval=30        ; c_发送间隔时间
FriendCycles=1           ; c_循环次数
FriendTargets=           ; friend names to tick, comma-separated; * ticks all
[pacing]
Jitter=20           ; percent around every interval and pause; 0: exact
DailyText=0         ; texts a local day, all senders together; 0: no limit
DailyPicture=0
DailyInvite=0
DailyRemark=0
DailyAccept=0
QuietHours=         ; HH:MM-HH:MM without broadcast sends; may wrap midnight
BackoffSeconds=60   ; first pause after a send refused for frequency
)";
    // Trailing "; ..." comments must be stripped. Keys left empty with only a comment, such as
    // OnScanNeeded=, must read as empty values.
    const ConfigLoad load = ParseConfig(text, "wxpilot.ini");
    EXPECT_TRUE(load.diagnostics.empty()) << load.diagnostics.front();
    EXPECT_EQ(load.config, Config{});
    // The spaces between "你好！" and the ';' are trimmed from the value.
    EXPECT_EQ(Config{}.greeting, "你好！");
    // The two broadcasts differ in their defaults: FriendCycles gives 1 round, GroupCycles gives
    // 0.
    EXPECT_EQ(Config{}.friendBroadcast.rounds, 1);
}

TEST(ConfigTest, ValuesAreReadAndBadOnesKeepDefaultsWithLineNumbers) {
    const ConfigLoad load = ParseConfig(
        "[endpoints]\n"
        "LoginHost=login.localhost:8443\n"
        "DefaultWebHost=\n"  // 3: blank host
        "[network]\n"
        "Proxy=http://127.0.0.1:3128\n"
        "[marketing]\n"
        "autoreply=Yes\n"            // keys and bool words ignore case
        "AutoAcceptFriends=maybe\n"  // 8
        "Greeting=\n"                // present but empty: no greeting
        "GroupInterval=60\n"
        "GroupCycles=-1\n"      // 11
        "FriendInterval=abc\n"  // 12
        "GroupTargets= 群一 , 群二,,\n"
        "FriendTargets=*\n"
        "Greting=hi\n"     // 15: misspelt key
        "garbage line\n",  // 16
        "c.ini");
    const Config& c = load.config;
    EXPECT_EQ(c.loginHost, "login.localhost:8443");
    EXPECT_EQ(c.defaultWebHost, "wx.qq.com");
    EXPECT_EQ(c.proxy, "http://127.0.0.1:3128");
    // The lowercase key and the word "Yes" both match, because keys and boolean words ignore case.
    EXPECT_TRUE(c.autoReply);
    EXPECT_TRUE(c.autoAcceptFriends);
    // Unlike the blank host, an empty Greeting is a valid value and replaces the default.
    EXPECT_EQ(c.greeting, "");
    EXPECT_EQ(c.groupBroadcast.intervalSeconds, 60);
    EXPECT_EQ(c.groupBroadcast.rounds, 0);
    EXPECT_EQ(c.friendBroadcast.intervalSeconds, 30);
    // Items are trimmed and empty items from ",," are dropped.
    EXPECT_EQ(c.groupBroadcast.targets, (std::vector<std::string>{"群一", "群二"}));
    EXPECT_FALSE(c.groupBroadcast.TicksAll());
    // A lone "*" means every friend is ticked.
    EXPECT_TRUE(c.friendBroadcast.TicksAll());

    std::vector<std::string> prefixes;
    // Each diagnostic is cut at its first ": ", leaving "file:line".
    for (const std::string& d : load.diagnostics) prefixes.push_back(d.substr(0, d.find(": ")));
    EXPECT_EQ(prefixes, (std::vector<std::string>{"c.ini:16", "c.ini:3", "c.ini:8", "c.ini:11",
                                                  "c.ini:12", "c.ini:15"}));
}

// The broadcasts' numbers are read as the window's boxes read them.
TEST(ConfigTest, BroadcastNumbersThatCannotBeUsedKeepTheDefaults) {
    const ConfigLoad load = ParseConfig(
        "[marketing]\n"
        "GroupInterval=abc\n"
        "FriendInterval=0\n"
        "GroupCycles=-3\n"
        "FriendCycles=2\n"
        "[marketing]\n"
        "GroupInterval=-1\n",
        "c.ini");
    const Config& c = load.config;
    EXPECT_EQ(c.groupBroadcast.intervalSeconds, 30);
    // An interval of 0 is refused because at least 1 second is needed. A cycle count of 0 is
    // accepted.
    EXPECT_EQ(c.friendBroadcast.intervalSeconds, 30);
    EXPECT_EQ(c.groupBroadcast.rounds, 0);
    EXPECT_EQ(c.friendBroadcast.rounds, 2);
    // Compared word for word, since these texts are what the operator reads.
    EXPECT_EQ(
        load.diagnostics,
        (std::vector<std::string>{
            "c.ini:2: GroupInterval: expected whole seconds 1 or more; the default is kept",
            "c.ini:3: FriendInterval: expected whole seconds 1 or more; the default is kept",
            "c.ini:4: GroupCycles: expected a whole number 0 or more; the default is kept",
            "c.ini:7: GroupInterval: expected whole seconds 1 or more; the default is kept"}));
}

TEST(ConfigTest, PacingKeysAreReadAndBadOnesKeepDefaults) {
    const ConfigLoad load = ParseConfig(
        "[pacing]\n"
        "Jitter=0\n"
        "DailyText=200\n"
        "dailyinvite=15\n"
        "QuietHours=22:30-07:00\n"
        "BackoffSeconds=300\n"
        "DailyAccept=-3\n"    // 7
        "DailyPicture=\n"     // 8
        "Jitter=101\n"        // 9: the first Jitter stays
        "QuietHours=22-7\n"   // 10
        "BackoffSeconds=0\n"  // 11
        "DailyPhoto=1\n",     // 12
        "p.ini");
    const marketing::PacingSettings& p = load.config.pacing;
    EXPECT_EQ(p.jitterPercent, 0);
    EXPECT_EQ(p.DailyLimit(marketing::PacedAction::Text), 200);
    // The key is written as "dailyinvite" and still matches, so key matching ignores case here
    // too.
    EXPECT_EQ(p.DailyLimit(marketing::PacedAction::Invite), 15);
    EXPECT_EQ(p.DailyLimit(marketing::PacedAction::Accept), 0);
    EXPECT_EQ(p.DailyLimit(marketing::PacedAction::Picture), 0);
    ASSERT_TRUE(p.quietHours);
    EXPECT_EQ(p.quietHours->ToText(), "22:30-07:00");
    EXPECT_EQ(p.backoffSeconds, 300);

    std::vector<std::string> prefixes;
    for (const std::string& d : load.diagnostics) prefixes.push_back(d.substr(0, d.find(": ")));
    EXPECT_EQ(prefixes, (std::vector<std::string>{"p.ini:7", "p.ini:8", "p.ini:9", "p.ini:10",
                                                  "p.ini:11", "p.ini:12"}));
}

TEST(ConfigTest, HistoryDaysIsAWholeNumber) {
    // 0 is a valid value and means that no history is removed.
    EXPECT_EQ(ParseConfig("[app]\nHistoryDays=0\n", "a.ini").config.historyDays, 0);
    // A word instead of a number keeps the default of 90 and is reported once.
    const ConfigLoad bad = ParseConfig("[app]\nHistoryDays=forever\n", "b.ini");
    EXPECT_EQ(bad.config.historyDays, 90);
    EXPECT_EQ(bad.diagnostics.size(), 1u);
}

TEST(ConfigTest, CpuAffinityIsAListOfProcessors) {
    EXPECT_TRUE(ParseConfig("", "none.ini").config.cpuAffinity.empty());
    // A range such as "2-4" expands inclusively, and spaces around items are trimmed. Duplicates,
    // reversed ranges, negatives, words, out-of-range numbers and an empty value all give an empty
    // list and exactly one diagnostic.
    const struct {
        const char* text;
        std::vector<int> processors;  // empty: refused, every processor stays in use
    } cases[] = {
        {"0", {0}},      {" 0 , 2-4 ", {0, 2, 3, 4}},
        {"3-3", {3}},    {"", {}},
        {"1,1", {}},     {"4-2", {}},
        {"-1", {}},      {"0,two", {}},
        {"0-99999", {}}, {"9223372036854775807", {}},
    };
    for (const auto& c : cases) {
        const ConfigLoad load =
            ParseConfig(std::string("[app]\nCpuAffinity=") + c.text + "\n", "c.ini");
        EXPECT_EQ(load.config.cpuAffinity, c.processors) << c.text;
        EXPECT_EQ(load.diagnostics.size(), c.processors.empty() ? 1u : 0u) << c.text;
    }
}

// A file that cannot be read is refused, never read as the defaults (which name the real
// service); only the data directory's own file may be missing.
TEST(ConfigTest, AFileThatCannotBeReadIsRefused) {
    const test::TempDir temp;
    const std::filesystem::path& dir = temp.Path();

    // A missing file in the data directory is no error: the defaults apply, and there is no
    // refusal or diagnostic.
    const ConfigLoad missing = LoadConfig(dir / "absent.ini", ConfigSource::DataDir);
    EXPECT_FALSE(missing.fileFound);
    EXPECT_EQ(missing.refusal, "");
    EXPECT_TRUE(missing.diagnostics.empty());
    EXPECT_EQ(missing.config, Config{});

    // Over a mebibyte of '#' plus the header line exceeds the size limit before any parsing.
    std::ofstream(dir / "big.ini") << "[app]\n" << std::string(1024 * 1024, '#') << "\n";
    // A FIFO is no regular file, and opening it to read could block. It must be refused from its
    // type alone.
    ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
    const struct {
        std::filesystem::path file;
        ConfigSource source;
        std::string reason;
    } refused[] = {
        {dir / "absent.ini", ConfigSource::Named, "not found"},
        {dir, ConfigSource::DataDir, "cannot be read (is a directory)"},
        {dir / "big.ini", ConfigSource::Named, "cannot be read (larger than 1 MB)"},
        {dir / "fifo.ini", ConfigSource::DataDir, "cannot be read (not a regular file)"},
    };
    for (const auto& c : refused) {
        const ConfigLoad load = LoadConfig(c.file, c.source);
        // The refusal is "path: reason", and no diagnostics come with it, since nothing was
        // parsed.
        EXPECT_EQ(load.refusal, c.file.string() + ": " + c.reason);
        EXPECT_TRUE(load.diagnostics.empty()) << c.file;
    }

    std::ofstream(dir / "w.ini") << "[app]\nAppTitle=助手\n";
    // A readable file is parsed and its values override the defaults.
    const ConfigLoad file = LoadConfig(dir / "w.ini", ConfigSource::Named);
    EXPECT_TRUE(file.fileFound);
    EXPECT_EQ(file.refusal, "");
    EXPECT_EQ(file.config.appTitle, "助手");
}

}  // namespace
}  // namespace wxp::program
