// Outside programs run for the operator: arguments as given, no shell, killed after the limit,
// never left as zombies.

#include "program/command_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "support/eventually.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace wxp::program {
namespace {

using namespace std::chrono_literals;
using test::Eventually;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteScript;

// A process that exists and is no zombie.
bool Alive(const std::string& pid) {
    const std::string stat = ReadFileBytes("/proc/" + pid + "/stat");
    if (stat.empty()) return false;
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

TEST(CommandRunnerTest, PassesArgumentsAsGivenWithoutAShell) {
    // The script writes each argument it received on its own line, so the file shows exactly what
    // arrived. A shell would split the space in the first argument and run the backticks and $(d)
    // in the second. The output written to stdout and stderr afterwards must not disturb the run.
    TempDir dir;
    const auto out = dir.Path() / "argv.txt";
    const auto script = WriteScript(dir.Path(), "record.sh",
                                    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                                        out.string() + "\necho noise; echo more >&2\n");
    CommandRunner runner;
    runner.Run({script.string(), "/tmp/qr code.jpg", "https://x/l/a;b`c`$(d)"});
    // Both conditions are needed: the file shows that the script ran, and a Running() count of 0
    // shows that the runner is done with it.
    ASSERT_TRUE(Eventually([&] { return runner.Running() == 0 && std::filesystem::exists(out); }));
    EXPECT_EQ(ReadFileBytes(out), "/tmp/qr code.jpg\nhttps://x/l/a;b`c`$(d)\n");
}

// The program and what it started are killed once the limit has passed, and reaped; the caller
// never waited.
TEST(CommandRunnerTest, KillsAProgramThatOutlivesItsLimit) {
    TempDir dir;
    const auto pids = dir.Path() / "pids";
    // The script backgrounds a 30 s sleep, records its own pid ($$) and the child's ($!), then
    // waits. Left alone, it would outlive the 300 ms limit by far.
    const auto script = WriteScript(dir.Path(), "hang.sh",
                                    "sleep 30 &\necho $$ $! > " + pids.string() + "\nwait\n");
    CommandRunner runner(300ms);
    const auto start = std::chrono::steady_clock::now();
    runner.Run({script.string()});
    // Run returns well before the limit, so the caller never waits for the program.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
    // Waiting for the newline ensures that both pids have been written before they are read.
    ASSERT_TRUE(Eventually([&] { return ReadFileBytes(pids).find('\n') != std::string::npos; }));
    std::istringstream in(ReadFileBytes(pids));
    std::string shell, child;
    in >> shell >> child;
    EXPECT_TRUE(Alive(shell));
    EXPECT_EQ(runner.Running(), 1u);

    ASSERT_TRUE(Eventually([&] { return runner.Running() == 0; }, 5s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    EXPECT_FALSE(Alive(shell));
    // The background sleep must end too, not only the script's shell.
    EXPECT_TRUE(Eventually([&] { return !Alive(child); }, 2s)) << "the script's child lives on";
    // Reaped by us: no zombie of ours remains under that id.
    EXPECT_FALSE(std::filesystem::exists("/proc/" + shell));
}

TEST(CommandRunnerTest, AProgramThatCannotStartIsReported) {
    std::string program, error;
    std::mutex mutex;
    // The callback receives the program path and the error text. The mutex pairs its writes with
    // the test's reads after Running() reaches 0.
    CommandRunner runner(1s, [&](const std::string& p, const std::string& e) {
        std::lock_guard lock(mutex);
        program = p;
        error = e;
    });
    runner.Run({"/nonexistent/notify", "a", "b"});
    ASSERT_TRUE(Eventually([&] { return runner.Running() == 0; }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(program, "/nonexistent/notify");
    EXPECT_FALSE(error.empty());
}

// Going away kills what still runs instead of waiting out its limit.
TEST(CommandRunnerTest, DestructionEndsRunningPrograms) {
    TempDir dir;
    const auto pidFile = dir.Path() / "pid";
    const auto script =
        WriteScript(dir.Path(), "hang.sh", "echo $$ > " + pidFile.string() + "\nsleep 30\n");
    std::string pid;
    const auto start = std::chrono::steady_clock::now();
    {
        CommandRunner runner(30s);
        runner.Run({script.string()});
        ASSERT_TRUE(
            Eventually([&] { return ReadFileBytes(pidFile).find('\n') != std::string::npos; }));
        pid = ReadFileBytes(pidFile);
        // Drops the newline that echo appended, leaving the bare pid for the /proc path.
        pid.pop_back();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(std::filesystem::exists("/proc/" + pid));
}

}  // namespace
}  // namespace wxp::program
