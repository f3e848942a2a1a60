#include "program/options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace wxp::program {
namespace {

TEST(OptionsTest, AcceptedCommandLines) {
    {
        const auto p =
            ParseOptions({"--config", "a.ini", "--data-dir=/tmp/d", "--headless", "--demo"});
        ASSERT_TRUE(p.Ok()) << p.error;
        EXPECT_EQ(p.options.configFile, "a.ini");
        EXPECT_EQ(p.options.dataDir, "/tmp/d");
        EXPECT_TRUE(p.options.headless);
        EXPECT_TRUE(p.options.demo);
        EXPECT_EQ(p.options.storeCommand, Options::StoreCommand::None);
    }
    {
        const auto p =
            ParseOptions({"--add-flow", "消息类型", "价格|多少钱", "发送消息", "--help"});
        ASSERT_TRUE(p.Ok()) << p.error;
        EXPECT_EQ(p.options.storeCommand, Options::StoreCommand::AddFlow);
        // A value that looks like an option is still the flow's content.
        EXPECT_EQ(p.options.flow,
                  (std::array<std::string, 4>{"消息类型", "价格|多少钱", "发送消息", "--help"}));
        EXPECT_FALSE(p.options.showHelp);
    }
    {
        const auto p = ParseOptions({"--add-flow", "红包类型", "", "拉他进群", "群一,群二"});
        ASSERT_TRUE(p.Ok()) << p.error;
        EXPECT_EQ(p.options.flow[1], "收到红包");
    }
    {
        const auto p = ParseOptions({"--add-content", "friend", "[图片]/tmp/a.jpg", "--version"});
        ASSERT_TRUE(p.Ok()) << p.error;
        EXPECT_EQ(p.options.storeCommand, Options::StoreCommand::AddContent);
        EXPECT_FALSE(p.options.contentForGroups);
        EXPECT_EQ(p.options.content, "[图片]/tmp/a.jpg");
        EXPECT_TRUE(p.options.showVersion);
    }
    EXPECT_EQ(ParseOptions({"--list-store"}).options.storeCommand,
              Options::StoreCommand::ListStore);
    {
        const auto p = ParseOptions({"--csv=out.csv", "--history", "--since", "2024-02-29"});
        ASSERT_TRUE(p.Ok()) << p.error;
        EXPECT_EQ(p.options.storeCommand, Options::StoreCommand::History);
        EXPECT_EQ(p.options.historySince, "2024-02-29");
        EXPECT_EQ(p.options.historyCsv, "out.csv");
    }
}

TEST(OptionsTest, RejectedCommandLines) {
    const std::vector<std::vector<std::string>> bad = {
        {"--config"},
        {"--config="},
        {"--data-dir"},
        {"--bogus"},
        {"positional"},
        {"--headless=yes"},
        {"--add-flow", "消息类型", "k", "发送消息"},
        {"--add-flow", "其他", "k", "发送消息", "r"},
        {"--add-flow", "消息类型", "k", "删除", "r"},
        {"--add-content", "everyone", "text"},
        {"--add-content", "group"},
        {"--list-store", "--add-content", "group", "x"},
        {"--history", "--since", "2023-02-29"},
        {"--history", "--since", "yesterday"},
        {"--history", "--csv"},
        {"--since", "2024-01-01"},
        {"--list-store", "--csv", "a.csv"},
        {"--history", "--list-store"},
        {"--list-optout", "--list-store"},
        {"--list-optout=x"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_FALSE(ParseOptions(args).Ok());
    }
}

TEST(OptionsTest, TemplatesAreCheckedBeforeTheyAreStored) {
    // An unknown field is named; a picture content and a literal brace are fine; an invitation's
    // group names are no template.
    const auto content = ParseOptions({"--add-content", "friend", "您好{xyz}"});
    EXPECT_NE(content.error.find("--add-content: 未知字段：{xyz}"), std::string::npos)
        << content.error;
    const auto flow = ParseOptions({"--add-flow", "消息类型", "价格", "发送消息", "{昵 称}您好"});
    EXPECT_NE(flow.error.find("--add-flow: 未知字段：{昵 称}"), std::string::npos) << flow.error;
    EXPECT_TRUE(ParseOptions({"--add-content", "group", "{早上好|您好}，{群名}{{x}}"}).Ok());
    EXPECT_TRUE(ParseOptions({"--add-content", "group", "[图片]/tmp/{x}.jpg"}).Ok());
    EXPECT_TRUE(ParseOptions({"--add-flow", "消息类型", "k", "拉他进群", "{群"}).Ok());
    EXPECT_EQ(ParseOptions({"--list-optout"}).options.storeCommand,
              Options::StoreCommand::ListOptOut);
}

class DataDirTest : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directories(root_ / "program"); }
    test::TempDir temp_;
    const std::filesystem::path& root_ = temp_.Path();
};

TEST_F(DataDirTest, ChoiceOrder) {
    // Given on the command line: used and created, even when the program directory is writable.
    auto chosen = ChooseDataDir({(root_ / "cli/deep").string(), root_ / "program", "", ""});
    EXPECT_EQ(chosen.dir, root_ / "cli/deep");
    EXPECT_TRUE(std::filesystem::is_directory(root_ / "cli/deep"));

    // Not the program's own folder, even a build tree of this user: a clean build would delete
    // the data. A first run says nothing.
    std::ofstream(root_ / "CMakeCache.txt") << "# a build tree\n";
    chosen = ChooseDataDir({"", root_ / "program", (root_ / "xdg").string(), ""});
    EXPECT_EQ(chosen.dir, root_ / "xdg/wxpilot");
    EXPECT_TRUE(chosen.notice.empty()) << chosen.notice;

    // Unless an earlier version kept its data there (the store, or only the demo's folder): it
    // is used where it is, with one line saying how to move it.
    for (const char* kept : {"mdb.mdb", "demo"}) {
        const auto program = root_ / ("old-" + std::string(kept)) / "src";
        std::filesystem::create_directories(program);
        std::ofstream(program.parent_path() / "CMakeCache.txt") << "# a build tree\n";
        std::filesystem::create_directory(program / "demo");
        if (std::string(kept) == "mdb.mdb") std::ofstream(program / kept) << "store";
        chosen = ChooseDataDir({"", program, (root_ / "xdg").string(), ""});
        EXPECT_EQ(chosen.dir, program);
        const std::string move = "mkdir -p -m 700 " + (root_ / "xdg/wxpilot").string() + " && mv ";
        EXPECT_NE(chosen.notice.find(move), std::string::npos) << chosen.notice;
        EXPECT_NE(chosen.notice.find((program / "demo").string()), std::string::npos);
        EXPECT_EQ(chosen.notice.find('\n'), std::string::npos);
    }
    // The folder an installed program sits in is no place for data even with data in it.
    std::ofstream(root_ / "program" / "mdb.mdb") << "store";
    std::filesystem::remove(root_ / "CMakeCache.txt");
    EXPECT_EQ(ChooseDataDir({"", root_ / "program", (root_ / "xdg").string(), ""}).dir,
              root_ / "xdg/wxpilot");
    std::ofstream(root_ / "CMakeCache.txt") << "# a build tree\n";
    EXPECT_EQ(ChooseDataDir({"", root_ / "program", (root_ / "xdg").string(), ""}).dir,
              root_ / "program");
    ASSERT_EQ(::chown((root_ / "program").c_str(), 65534, 65534), 0);
    EXPECT_EQ(ChooseDataDir({"", root_ / "program", (root_ / "xdg").string(), ""}).dir,
              root_ / "xdg/wxpilot")
        << "another user's build tree";

    // A program directory that cannot be written (here: one that does not exist, since tests
    // may run as root) falls back to the user's data directory.
    const auto noProgram = root_ / "missing";
    chosen = ChooseDataDir({"", noProgram, (root_ / "xdg").string(), root_.string()});
    EXPECT_EQ(chosen.dir, root_ / "xdg/wxpilot");
    EXPECT_TRUE(std::filesystem::is_directory(chosen.dir));

    chosen = ChooseDataDir({"", noProgram, "relative/xdg", root_.string()});
    EXPECT_EQ(chosen.dir, root_ / ".local/share/wxpilot");
    EXPECT_TRUE(std::filesystem::is_directory(chosen.dir));

    chosen = ChooseDataDir({"", noProgram, "", ""});
    EXPECT_TRUE(chosen.dir.empty());
    EXPECT_FALSE(chosen.error.empty());

    // Made private whatever the umask.
    for (const mode_t mask : {mode_t{0}, mode_t{077}}) {
        const auto made = root_ / ("umask" + std::to_string(mask)) / "data";
        const mode_t before = ::umask(mask);
        chosen = ChooseDataDir({made.string(), {}, "", ""});
        ::umask(before);
        ASSERT_EQ(chosen.dir, made);
        struct stat info {};
        for (const auto& dir : {made, made.parent_path()}) {
            ASSERT_EQ(::stat(dir.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u) << dir;
        }
    }

    // A plain file in the way of the directory.
    std::ofstream(root_ / "file") << "x";
    chosen = ChooseDataDir({(root_ / "file").string(), {}, "", ""});
    EXPECT_TRUE(chosen.dir.empty());
    EXPECT_FALSE(chosen.error.empty());
}

}  // namespace
}  // namespace wxp::program
