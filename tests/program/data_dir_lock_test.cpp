/*
 * Tests the lock a DataDirLock takes on a data directory, which also writes the process id and a
 * newline into kLockFileName there. While one lock lives, a second on the same directory reports
 * not Held with an empty Error. That holds whatever was done to the holder's file, and the next
 * lock succeeds once the first is destroyed. Each lock is scoped in an inner block so it is
 * released before the next step.
 */
#include "program/data_dir_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace wxp::program {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whatever happens to the holder's file while the lock is held, a second taker is refused; once
// the holder lets go the next one takes it.
TEST(DataDirLockTest, HeldOnTheDirectoryWhateverHappensToItsFile) {
    // Each case pairs a trace name with a change made to the holder's file while it is held.
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> cases = {
        {"left alone", [](const fs::path&) {}},
        {"deleted", [](const fs::path& file) { fs::remove(file); }},
        {"replaced",
         [](const fs::path& file) {
             fs::remove(file);
             std::ofstream(file) << "1\n";
         }},
        {"a directory in its place",
         [](const fs::path& file) {
             fs::remove(file);
             fs::create_directory(file);
         }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        const fs::path file = dir.Path() / kLockFileName;
        {
            const DataDirLock first(dir.Path());
            ASSERT_TRUE(first.Held()) << first.Error();
            EXPECT_EQ(Read(file), std::to_string(::getpid()) + "\n");
            change(file);
            const DataDirLock second(dir.Path());
            // An empty Error tells contention apart from a failure to open the directory.
            EXPECT_FALSE(second.Held());
            EXPECT_EQ(second.Error(), "");
        }
        // The error_code form keeps the loop going whether the change left a file, a directory or
        // nothing.
        std::error_code ec;
        fs::remove(file, ec);
        const DataDirLock next(dir.Path());
        EXPECT_TRUE(next.Held()) << next.Error();
    }
}

// A hard link or a symbolic link planted at the holder's file is replaced, never written
// through: the file it names keeps its content.
TEST(DataDirLockTest, ALinkAtItsFileIsNotWrittenThrough) {
    test::TempDir dir;
    const fs::path data = dir.Path() / "data";
    fs::create_directory(data);
    const fs::path precious = dir.Path() / "precious";
    // The same precious file is rewritten each round, and the lock file is removed at the end so
    // the next link kind starts fresh.
    for (const bool hard : {true, false}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        std::ofstream(precious) << "keep me\n";
        const fs::path file = data / kLockFileName;
        if (hard) {
            fs::create_hard_link(precious, file);
        } else {
            fs::create_symlink(precious, file);
        }
        {
            const DataDirLock lock(data);
            ASSERT_TRUE(lock.Held()) << lock.Error();
            EXPECT_EQ(Read(file), std::to_string(::getpid()) + "\n");
            EXPECT_FALSE(fs::is_symlink(file));
            // A count of 1 means the path is a new file, not another name for precious.
            EXPECT_EQ(fs::hard_link_count(file), 1u);
        }
        EXPECT_EQ(Read(precious), "keep me\n");
        EXPECT_EQ(fs::hard_link_count(precious), 1u);
        fs::remove(file);
    }
}

TEST(DataDirLockTest, ADirectoryThatCannotBeOpenedIsAnError) {
    test::TempDir dir;
    const DataDirLock lock(dir.Path() / "missing");
    EXPECT_FALSE(lock.Held());
    // The error text must name the path it failed on.
    EXPECT_NE(lock.Error().find("missing"), std::string::npos) << lock.Error();
}

}  // namespace
}  // namespace wxp::program
