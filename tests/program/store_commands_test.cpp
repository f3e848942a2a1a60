#include "program/store_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace wxp::program {
namespace {

namespace fs = std::filesystem;

class StoreCommandsTest : public ::testing::Test {
  protected:
    int Run(const std::vector<std::string>& args) {
        const OptionsParse parse = ParseOptions(args);
        EXPECT_TRUE(parse.Ok()) << parse.error;
        out_.str("");
        err_.str("");
        return RunStoreCommand(parse.options, dir_, out_, err_);
    }

    test::TempDir temp_;
    const fs::path& dir_ = temp_.Path();
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(StoreCommandsTest, AddedRecordsAreListedInOrder) {
    EXPECT_EQ(Run({"--add-flow", "消息类型", "价格|多少钱", "发送消息", "十元\r\n包邮"}), 0);
    EXPECT_EQ(Run({"--add-flow", "红包类型", "ignored", "拉他进群", "群一,群二"}), 0);
    EXPECT_EQ(Run({"--add-content", "group", "早上好"}), 0);
    EXPECT_EQ(Run({"--add-content", "friend", "'); DELETE FROM 好友群发; --"}), 0);
    EXPECT_EQ(Run({"--add-content", "friend", "[图片]/tmp/a.jpg"}), 0);

    EXPECT_EQ(Run({"--list-store"}), 0);
    EXPECT_EQ(out_.str(),
              "[流程]\n"
              "1\t消息类型\t价格|多少钱\t发送消息\t十元\\r\\n包邮\n"
              "2\t红包类型\t收到红包\t拉他进群\t群一,群二\n"
              "[群群发]\n"
              "1\t早上好\n"
              "[好友群发]\n"
              "1\t'); DELETE FROM 好友群发; --\n"
              "2\t[图片]/tmp/a.jpg\n");
    EXPECT_EQ(err_.str(), "");
}

TEST_F(StoreCommandsTest, UnreadableStoreFailsAndStaysUnchanged) {
    std::ofstream(dir_ / "mdb.mdb", std::ios::binary) << "not a database";
    EXPECT_EQ(Run({"--add-content", "group", "x"}), 1);
    EXPECT_NE(err_.str().find("mdb.mdb"), std::string::npos);
    EXPECT_EQ(fs::file_size(dir_ / "mdb.mdb"), 14u);
    EXPECT_EQ(Run({"--list-store"}), 1);
    EXPECT_EQ(out_.str(), "");
}

}  // namespace
}  // namespace wxp::program
