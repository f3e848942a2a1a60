#include "data/atomic_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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
    EXPECT_EQ(ReadWholeFile(path, &error), bytes);
    EXPECT_EQ(error, 0);

    ASSERT_TRUE(WriteFileAtomically(path, ""));
    EXPECT_EQ(ReadWholeFile(path), "");  // empty is content, not a failure
    std::remove(path.c_str());

    EXPECT_EQ(ReadWholeFile(path, &error), std::nullopt);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(ReadWholeFile(::testing::TempDir(), &error), std::nullopt);
    EXPECT_EQ(error, EISDIR);
}

}  // namespace
}  // namespace wxp
