/*
 * Runs the store commands end to end through the same option parser the program uses, each test in
 * a fresh temporary data directory, and checks exit codes, standard output, error text and the
 * files left behind. Tests write either through the commands or directly through MarketingStore,
 * HistoryDb or SqliteDb, then list or export to see the result. The cases expect exit code 0 for
 * success, 2 for a refused input, and 1 for a store that cannot be opened or a directory held by
 * another process. Time-dependent tests set the local zone to UTC first.
 */
#include "program/store_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "marketing/history_db.h"
#include "marketing/marketing_store.h"
#include "marketing/sqlite_db.h"
#include "program/data_dir_lock.h"
#include "support/temp_dir.h"

namespace wxp::program {
namespace {

namespace fs = std::filesystem;

// Each test gets its own empty directory; out_ and err_ collect the command's standard output and
// error text so it can be compared whole.
class StoreCommandsTest : public ::testing::Test {
  protected:
    // Parses args as a real command line would and clears both streams, so each comparison sees
    // only this command's text. outIsTerminal tells the command whether its output is a terminal,
    // which the CSV test uses. A parse failure is reported but does not stop the command from
    // running.
    int Run(const std::vector<std::string>& args, bool outIsTerminal = false) {
        const OptionsParse parse = ParseOptions(args);
        EXPECT_TRUE(parse.Ok()) << parse.error;
        out_.str("");
        err_.str("");
        return RunStoreCommand(parse.options, dir_, {out_, err_, outIsTerminal});
    }

    // Binary mode keeps line ends as they are for byte comparisons; a missing file gives an empty
    // string.
    std::string ReadFile(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    test::TempDir temp_;
    // Bound to temp_, which is declared just before it and so built first; swapping the two
    // members would bind the reference before temp_ exists.
    const fs::path& dir_ = temp_.Path();
    std::ostringstream out_;
    std::ostringstream err_;
};

// Both add commands append. Listing prints each section in order of addition with numbers from 1,
// fields separated by tabs, and line breaks in content escaped.
TEST_F(StoreCommandsTest, AddedRecordsAreListedInOrder) {
    // The reply holds a real CR LF, which the listing shows as the four characters \r\n.
    EXPECT_EQ(Run({"--add-flow", "消息类型", "价格|多少钱", "发送消息", "十元\r\n包邮"}), 0);
    // For this flow type the keyword argument is not kept: the listing shows the type's own fixed
    // keyword instead.
    EXPECT_EQ(Run({"--add-flow", "红包类型", "ignored", "拉他进群", "群一,群二"}), 0);
    EXPECT_EQ(Run({"--add-content", "group", "早上好"}), 0);
    // Text shaped like an SQL statement is stored and listed back as plain text.
    EXPECT_EQ(Run({"--add-content", "friend", "'); DELETE FROM 好友群发; --"}), 0);
    // A picture entry needs a readable file; one that only begins with the PNG signature is
    // accepted.
    const std::string picture = (dir_ / "a.png").string();
    std::ofstream(picture, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << "body";
    EXPECT_EQ(Run({"--add-content", "friend", "[图片]" + picture}), 0);

    EXPECT_EQ(Run({"--list-store"}), 0);
    EXPECT_EQ(out_.str(),
              "[流程]\n"
              "1\t消息类型\t价格|多少钱\t发送消息\t十元\\r\\n包邮\n"
              "2\t红包类型\t收到红包\t拉他进群\t群一,群二\n"
              "[群群发]\n"
              "1\t早上好\n"
              "[好友群发]\n"
              "1\t'); DELETE FROM 好友群发; --\n"
              "2\t[图片]" +
                  picture + "\n");
    EXPECT_EQ(err_.str(), "");
}

// The command line refuses what the window's editors refuse, in the same words.
TEST_F(StoreCommandsTest, WhatTheEditorsRefuseIsRefusedHere) {
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    const Case cases[] = {
        {{"--add-content", "group", "   "}, "--add-content: 发送的内容不能为空\n"},
        {{"--add-content", "friend", "[图片]" + (dir_ / "none.png").string()},
         "--add-content: 图片文件不存在或无法读取\n"},
        {{"--add-flow", "消息类型", "进群", "拉他进群", ""}, "--add-flow: 请至少选择一个群\n"},
        {{"--add-flow", "消息类型", "", "发送消息", "十元"},
         "--add-flow: 关键词不能为空（要回复任何消息，请选择“任何消息”）\n"},
    };
    // Each refusal returns 2, stores nothing, and prints the message prefixed by the option name.
    for (const Case& c : cases) {
        err_.str("");
        EXPECT_EQ(Run(c.args), 2) << c.said;
        EXPECT_EQ(err_.str(), c.said);
    }
    out_.str("");
    EXPECT_EQ(Run({"--list-store"}), 0);
    EXPECT_EQ(out_.str(), "[流程]\n[群群发]\n[好友群发]\n") << "nothing stored";

    // The catch-all is asked for by its name, and comes after the flows added later.
    EXPECT_EQ(Run({"--add-flow", "消息类型", "任何消息", "发送消息", "稍后回复"}), 0);
    EXPECT_EQ(Run({"--add-flow", "消息类型", "价格", "发送消息", "十元"}), 0);
    out_.str("");
    EXPECT_EQ(Run({"--list-store"}), 0);
    // The catch-all is listed second although added first, with an empty keyword field, so two
    // tabs meet.
    EXPECT_EQ(out_.str(),
              "[流程]\n1\t消息类型\t价格\t发送消息\t十元\n2\t消息类型\t\t发送消息\t稍后回复\n"
              "[群群发]\n[好友群发]\n");
}

// The third AddOptOut repeats a name and nickname already present; the listing shows them once,
// with the first time. A tab in a name is escaped as \t, and an empty nickname leaves an empty
// last field.
TEST_F(StoreCommandsTest, ListsTheFriendsWhoOptedOut) {
    // With UTC the millisecond timestamps print as the expected wall-clock texts on any machine.
    setenv("TZ", "UTC0", 1);
    tzset();
    {
        marketing::MarketingStore store;
        ASSERT_EQ(store.Open(dir_ / "mdb.mdb"), marketing::MarketingStore::OpenStatus::Created);
        ASSERT_TRUE(store.AddOptOut({"老周", "周师傅", 1'704'067'200'000}));
        // 60,000 ms after the first entry, so it prints one minute later.
        ASSERT_TRUE(store.AddOptOut({"Tab\tName", "", 1'704'067'260'000}));
        ASSERT_TRUE(store.AddOptOut({"老周", "周师傅", 1'704'067'300'000}));  // once only
    }
    EXPECT_EQ(Run({"--list-optout"}), 0);
    EXPECT_EQ(out_.str(),
              "2024-01-01 00:00:00\t老周\t周师傅\n"
              "2024-01-01 00:01:00\tTab\\tName\t\n");
}

// Garbage where the store should be: adding fails with 1 and names the file, and listing fails too
// and prints nothing.
TEST_F(StoreCommandsTest, UnreadableStoreFailsAndStaysUnchanged) {
    std::ofstream(dir_ / "mdb.mdb", std::ios::binary) << "not a database";
    EXPECT_EQ(Run({"--add-content", "group", "x"}), 1);
    EXPECT_NE(err_.str().find("mdb.mdb"), std::string::npos);
    // 14 is the length of the text written above, so the file was neither replaced nor extended.
    EXPECT_EQ(fs::file_size(dir_ / "mdb.mdb"), 14u);
    EXPECT_EQ(Run({"--list-store"}), 1);
    EXPECT_EQ(out_.str(), "");
}

// Local time is UTC here, so the dates and time texts do not depend on the machine.
TEST_F(StoreCommandsTest, HistoryIsPrintedOrExportedFromADate) {
    setenv("TZ", "UTC0", 1);
    tzset();
    // With no history file the command succeeds, prints nothing and creates no store file.
    EXPECT_EQ(Run({"--history"}), 0) << "no history yet is an empty one";
    EXPECT_EQ(out_.str(), "");
    EXPECT_FALSE(fs::exists(dir_ / "mdb.mdb"));

    // Milliseconds since the epoch; kJan1 + kDay - 1 is the last millisecond of the first day, so
    // a --since of the next day drops that event.
    constexpr std::int64_t kJan1 = 1'704'067'200'000;
    constexpr std::int64_t kDay = 86'400'000;
    {
        marketing::HistoryDb db;
        // Written directly through HistoryDb; the writes below join the run that BeginRun returns.
        ASSERT_TRUE(db.OpenForWriting(dir_ / std::string(marketing::kHistoryFileName)));
        std::int64_t run = db.BeginRun(kJan1).value();
        domain::InboxEntry early;
        early.event = {
            .kind = domain::EventKind::Text, .sender = "@a", .name = "甲", .content = "早"};
        domain::InboxEntry late;
        late.id = 1;
        late.event = {.kind = domain::EventKind::Text,
                      .sender = "@lin",
                      .name = "林小雨🌼",
                      .content = "价格\r\n多少"};
        late.action = domain::AnswerAction::Reply;
        late.detail = domain::AnswerDetail::Sent;
        late.detailValue = "十元";
        late.status = domain::EventStatus::Handled;
        // One Apply takes event and send writes together; the send is two days and five seconds
        // after kJan1, printed as 00:00:05 on the third day.
        ASSERT_TRUE(
            db.Apply({marketing::EventWrite{kJan1 + kDay - 1, early},
                      marketing::EventWrite{kJan1 + kDay, late},
                      marketing::SendWrite{kJan1 + 2 * kDay + 5'000, domain::BroadcastList::Group,
                                           "周末爬山群", "周末见", "ok"}},
                     run));
    }

    // --since is inclusive: the event at exactly midnight of that day is listed and the one a
    // millisecond before is not. The send row leaves the action and detail fields empty.
    EXPECT_EQ(Run({"--history", "--since", "2024-01-02"}), 0);
    EXPECT_EQ(out_.str(),
              "2024-01-02 00:00:00\t收到消息\t林小雨🌼\t价格\\r\\n多少\t发送消息\t十元\t已处理\n"
              "2024-01-03 00:00:05\t群发群\t周末爬山群\t周末见\t\t\t成功\n");

    const fs::path csv = dir_ / "h.csv";
    // Without --since the CSV holds all three records.
    EXPECT_EQ(Run({"--history", "--csv", csv.string()}), 0);
    std::ifstream in(csv, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    // The file starts with a UTF-8 byte-order mark and then the first header name; fields are
    // double-quoted.
    EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF\"时间\""));
    EXPECT_NE(text.find("\"2024-01-01 23:59:59\",\"收到消息\",\"甲\""), std::string::npos);
    // A header, three records and the line break inside one content.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);

    // Garbage in the file HistoryDb wrote makes the history command fail with 1 and name that
    // file.
    std::ofstream(dir_ / "history.sqlite", std::ios::binary | std::ios::trunc) << "not a database";
    EXPECT_EQ(Run({"--history"}), 1);
    EXPECT_NE(err_.str().find("history.sqlite"), std::string::npos);
}

// Standard output is no file in a folder: it is written as it is. A path in a folder still
// gets a private file of its own, never written through a link planted under its name.
TEST_F(StoreCommandsTest, CsvGoesToStandardOutputOrToAPrivateFile) {
    const std::string header = "\xEF\xBB\xBF\"时间\",\"类别\"";
    // Both spellings mean standard output, which here is out_, so the CSV shows up in the stream.
    for (const char* name : {"-", "/dev/stdout"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Run({"--history", "--csv", name}), 0) << err_.str();
        EXPECT_TRUE(out_.str().starts_with(header)) << out_.str();
        EXPECT_EQ(err_.str(), "");
        // Customers' text would reach the terminal as it came, escape sequences and all.
        EXPECT_EQ(Run({"--history", "--csv", name}, true), 1);
        EXPECT_EQ(out_.str(), "");
        EXPECT_NE(err_.str().find("terminal"), std::string::npos) << err_.str();
    }
    // Neither spelling was taken as a file name in the data directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 0)
        << "nothing was made in the data directory";

    const fs::path victim = dir_ / "victim";
    std::ofstream(victim) << "keep";
    const fs::path csv = dir_ / "out.csv";
    // Before the export, out.csv is a symbolic link to victim.
    fs::create_symlink(victim, csv);
    // With umask 0 every mode bit the file gets comes from the code itself; the old mask is
    // restored right after.
    const mode_t before = ::umask(0);
    const int code = Run({"--history", "--csv", csv.string()});
    ::umask(before);
    EXPECT_EQ(code, 0) << err_.str();
    // victim keeps its text and the link is gone, replaced by a regular file readable and writable
    // by its owner only.
    EXPECT_EQ(ReadFile(victim), "keep");
    EXPECT_FALSE(fs::is_symlink(csv));
    EXPECT_TRUE(ReadFile(csv).starts_with(header));
    struct stat info {};
    ASSERT_EQ(::stat(csv.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// A program running on the directory holds its lock: the commands that add to the store refuse
// and change nothing, the ones that read run beside it.
TEST_F(StoreCommandsTest, WritingCommandsRefuseWhileTheDirectoryIsLocked) {
    ASSERT_EQ(Run({"--add-content", "group", "早上好"}), 0);
    const std::string store = ReadFile(dir_ / "mdb.mdb");
    {
        // Held by this same process, so the expected message names this process's id.
        const DataDirLock held(dir_);
        ASSERT_TRUE(held.Held());
        const std::string line =
            "wxpilot: 另一个 wxpilot 正在使用此数据目录：进程 " + std::to_string(::getpid()) + "\n";
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"--add-content", "friend", "x"},
                 {"--add-flow", "消息类型", "价格", "发送消息", "十元"}}) {
            SCOPED_TRACE(args.front());
            // Each writing command returns 1 with the single lock line, and the store bytes stay
            // the same.
            EXPECT_EQ(Run(args), 1);
            EXPECT_EQ(err_.str(), line);
        }
        EXPECT_EQ(ReadFile(dir_ / "mdb.mdb"), store);

        // Reading commands succeed while the lock is held.
        EXPECT_EQ(Run({"--list-store"}), 0) << err_.str();
        EXPECT_EQ(out_.str(), "[流程]\n[群群发]\n1\t早上好\n[好友群发]\n");
        EXPECT_EQ(Run({"--list-optout"}), 0) << err_.str();
        EXPECT_EQ(Run({"--history"}), 0) << err_.str();
    }
    // held went out of scope, its lock with it, so writing works again.
    EXPECT_EQ(Run({"--add-content", "friend", "x"}), 0) << "the lock went with its holder";
}

// The listing commands open the store to read only: a missing store is listed empty and not
// made, and a store from before opt-outs existed does not gain their table.
TEST_F(StoreCommandsTest, ListingCommandsNeverWriteTheStore) {
    // With no store file both listings succeed empty and create nothing.
    EXPECT_EQ(Run({"--list-store"}), 0);
    EXPECT_EQ(out_.str(), "[流程]\n[群群发]\n[好友群发]\n");
    EXPECT_EQ(Run({"--list-optout"}), 0);
    EXPECT_EQ(out_.str(), "");
    EXPECT_FALSE(fs::exists(dir_ / "mdb.mdb"));

    {
        marketing::MarketingStore store;
        ASSERT_EQ(store.Open(dir_ / "mdb.mdb"), marketing::MarketingStore::OpenStatus::Created);
        ASSERT_TRUE(store.AddContent(domain::BroadcastList::Friend, "周末见"));
    }
    {
        // Dropping the opt-out table leaves a store like one made before that table existed.
        marketing::SqliteDb db;
        // ExistingOnly opens the file without creating one.
        ASSERT_TRUE(db.Open(dir_ / "mdb.mdb", marketing::SqliteDb::Mode::ExistingOnly));
        ASSERT_TRUE(db.Execute("DROP TABLE \"退订名单\""));
    }
    const std::string before = ReadFile(dir_ / "mdb.mdb");
    EXPECT_EQ(Run({"--list-optout"}), 0) << err_.str();
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(Run({"--list-store"}), 0) << err_.str();
    EXPECT_EQ(out_.str(), "[流程]\n[群群发]\n[好友群发]\n1\t周末见\n");
    // Equal bytes afterwards: neither listing added the table or changed anything else.
    EXPECT_EQ(ReadFile(dir_ / "mdb.mdb"), before);
}

}  // namespace
}  // namespace wxp::program
