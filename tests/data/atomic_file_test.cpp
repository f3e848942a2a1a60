#include "data/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

namespace wxp {
namespace {

// A file name of this process's own: test runs of other builds share the temporary directory.
std::string ScratchPath(const std::string& name) {
    return ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
}

TEST(ReadWholeFile, GivesEveryByteOrSaysWhyNot) {
    const std::string path = ScratchPath("wxp_whole_file");
    // Longer than one read, with NUL and high bytes: nothing is cut off or translated.
    std::string bytes;
    for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>(i * 7));
    ASSERT_TRUE(WriteFileAtomically(path, bytes));
    int error = 0;
    EXPECT_EQ(ReadWholeFile(path, kSmallFileLimit, &error), bytes);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(ReadWholeFile(path, bytes.size(), &error), bytes) << "the limit itself is allowed";
    EXPECT_EQ(ReadWholeFile(path, bytes.size() - 1, &error), std::nullopt);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(ReadErrorText(error, kSmallFileLimit), "larger than 1 MB");

    ASSERT_TRUE(WriteFileAtomically(path, ""));
    EXPECT_EQ(ReadWholeFile(path, kSmallFileLimit), "");  // empty is content, not a failure
    std::remove(path.c_str());

    EXPECT_EQ(ReadWholeFile(path, kSmallFileLimit, &error), std::nullopt);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(ReadWholeFile(::testing::TempDir(), kSmallFileLimit, &error), std::nullopt);
    EXPECT_EQ(error, EISDIR);
}

// Nothing but a regular file is read: a device never ends, a FIFO would hold the open until a
// writer came, and a link to either is the same.
TEST(ReadWholeFile, RefusesWhatIsNoRegularFileWithoutWaiting) {
    const std::string fifo = ScratchPath("wxp_fifo");
    const std::string link = ScratchPath("wxp_zero_link");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", link.c_str()), 0);
    for (const std::string& path : {std::string("/dev/zero"), fifo, link}) {
        int error = 0;
        EXPECT_EQ(ReadWholeFile(path, kPictureFileLimit, &error), std::nullopt) << path;
        EXPECT_EQ(error, EINVAL) << path;
        EXPECT_EQ(ReadErrorText(error, kPictureFileLimit), "not a regular file");
    }
    std::remove(fifo.c_str());
    std::remove(link.c_str());
}

// Under any umask the writer's files are exactly the mode asked for, and its temporary file is
// made exclusively: a link planted under a name it could pick is never written through.
TEST(PrivateFiles, ModesHoldUnderAnyUmaskAndLinksAreNotFollowed) {
    const std::string dir = ScratchPath("wxp_private");
    ASSERT_TRUE(MakeDirectories(dir + "/a/b", 0700));
    for (const mode_t mask : {mode_t{0}, mode_t{077}, mode_t{0777}}) {
        SCOPED_TRACE(mask);
        const mode_t before = ::umask(mask);
        const std::string written = dir + "/written";
        const std::string created = dir + "/created";
        const std::string madeDir = dir + "/made";
        const bool ok = WriteFileAtomically(written, "x") && CreatePrivateFile(created) &&
                        MakeDirectories(madeDir, 0700);
        ::umask(before);
        ASSERT_TRUE(ok);
        struct stat info {};
        ASSERT_EQ(::stat(written.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(created.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(madeDir.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        std::remove(written.c_str());
        std::remove(created.c_str());
        ::rmdir(madeDir.c_str());
    }

    // A link where a private file is to be made: refused, its target untouched.
    const std::string target = dir + "/target";
    const std::string planted = dir + "/planted";
    ASSERT_TRUE(WriteFileAtomically(target, "theirs", 0644));
    ASSERT_EQ(::symlink(target.c_str(), planted.c_str()), 0);
    EXPECT_FALSE(CreatePrivateFile(planted));
    // Replacing a link replaces the link, not what it points to.
    ASSERT_TRUE(WriteFileAtomically(planted, "ours"));
    EXPECT_EQ(ReadWholeFile(target, kSmallFileLimit), "theirs");
    struct stat info {};
    ASSERT_EQ(::lstat(planted.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    std::filesystem::remove_all(dir);
}

// Only the writer's own temporary names are leftovers: <name>. and six letters or digits.
TEST(PrivateFiles, LeftoversAreTheWritersTemporaryFilesOnly) {
    const struct {
        const char* name;
        bool leftover;
    } cases[] = {
        {"session.json.a1B2c3", true}, {"state.ini.XXXXXX", true},
        {"session.json", false},       {"session.json.bad", false},
        {"state.ini.bad", false},      {"state.ini.a1b2c3d", false},
        {"state.ini.a1-2c3", false},   {"xsession.json.a1b2c3", false},
    };
    const std::string dir = ScratchPath("wxp_leftovers");
    ASSERT_TRUE(MakeDirectories(dir));
    for (const auto& c : cases) {
        EXPECT_EQ(IsTemporaryOf(c.name, "session.json") || IsTemporaryOf(c.name, "state.ini"),
                  c.leftover)
            << c.name;
        ASSERT_TRUE(WriteFileAtomically(dir + "/" + c.name, "x"));
    }
    // A link with such a name is not the writer's: left alone.
    ASSERT_EQ(::symlink("/etc/hostname", (dir + "/state.ini.Linked").c_str()), 0);
    EXPECT_EQ(RemoveLeftoverTemporaries(dir, {"session.json", "state.ini"}), 2);
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::exists(dir + "/" + c.name), !c.leftover) << c.name;
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/state.ini.Linked"));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace wxp

namespace wxp {
namespace {

// A hard link at a kept file's name (planted, or a backup taken with cp -l) is never written
// through: the atomic write renames a new file over the name, and UnshareFile (for the files
// another library writes in place) makes the name a private copy first. The other name keeps
// its content either way.
TEST(PrivateFiles, AHardLinkAtTheNameIsNotWrittenThrough) {
    const std::string other = ScratchPath("other");
    const std::string kept = ScratchPath("kept");
    const auto read = [](const std::string& path) { return *ReadWholeFile(path, kSmallFileLimit); };
    const auto links = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_nlink : 0;
    };
    for (const bool atomic : {true, false}) {
        SCOPED_TRACE(atomic ? "WriteFileAtomically" : "UnshareFile");
        std::remove(kept.c_str());
        ASSERT_TRUE(WriteFileAtomically(other, "theirs"));
        ASSERT_EQ(::link(other.c_str(), kept.c_str()), 0);
        ASSERT_EQ(links(other), 2u);
        if (atomic) {
            ASSERT_TRUE(WriteFileAtomically(kept, "ours"));
        } else {
            ASSERT_TRUE(UnshareFile(kept));
            EXPECT_EQ(read(kept), "theirs") << "the copy keeps the content";
            FILE* in_place = std::fopen(kept.c_str(), "r+");
            ASSERT_NE(in_place, nullptr);
            std::fputs("ours", in_place);
            std::fclose(in_place);
        }
        EXPECT_EQ(read(kept).substr(0, 4), "ours");
        EXPECT_EQ(read(other), "theirs");
        EXPECT_EQ(links(other), 1u);
        EXPECT_EQ(links(kept), 1u);
    }
    EXPECT_TRUE(UnshareFile(kept)) << "one link already";
    std::remove(kept.c_str());
    EXPECT_TRUE(UnshareFile(kept)) << "nothing there";
    std::remove(other.c_str());
}

}  // namespace
}  // namespace wxp
