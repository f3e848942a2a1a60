// The wxpilot executable itself: options, configuration problems and signals.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "headless_world.h"
#include "support/eventually.h"

extern char** environ;

namespace wxp::program {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool ShowsQrCode(const std::string& out) {
    return out.find("\nqr\thttps://") != std::string::npos;
}

// The shared objects mapped into a running process.
std::string MappedFiles(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    return std::string(std::istreambuf_iterator<char>(maps), {});
}

fs::path ExecutableOf(pid_t pid) {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
}

// A started wxpilot process (or `program`) with its standard output and error read through
// pipes; `env` is added to this process's environment.
class Child {
  public:
    explicit Child(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                   const std::string& program = WXPILOT_EXECUTABLE) {
        int out[2], err[2];
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envAll(env);
        for (char** e = environ; *e != nullptr; ++e) envAll.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : envAll) envp.push_back(e.data());
        envp.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~Child() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }

    // Reads both pipes until `condition` holds on what standard output has given, both pipes
    // have ended, or `timeout` has passed.
    bool ReadUntil(const std::function<bool(const std::string&)>& condition,
                   std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!condition(stdout_)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left <= 0ms || (out_ < 0 && err_ < 0)) return false;
            pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
            if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
            Drain(fds[0], out_, stdout_);
            Drain(fds[1], err_, stderr_);
        }
        return true;
    }

    // Waits for the process to end; the exit status, or -1 when it did not end in time or
    // ended by a signal.
    int Wait(std::chrono::milliseconds timeout) {
        int status = 0;
        if (!test::Eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeout))
            return -1;
        exited_ = true;
        ReadUntil([](const std::string&) { return false; }, 2s);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t Pid() const { return pid_; }
    const std::string& Out() const { return stdout_; }
    const std::string& Err() const { return stderr_; }

  private:
    // Closes the pipe (fd becomes -1) at its end.
    static void Drain(const pollfd& p, int& fd, std::string& into) {
        if (fd < 0 || !(p.revents & (POLLIN | POLLHUP))) return;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            return;
        }
        close(fd);
        fd = -1;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    bool exited_ = false;
    std::string stdout_;
    std::string stderr_;
};

TEST(MainTest, VersionAndBadOptions) {
    Child version({"--version"});
    EXPECT_EQ(version.Wait(10s), 0);
    EXPECT_EQ(version.Out(), "wxpilot " WXP_VERSION "\n");

    Child bad({"--no-such-option"});
    EXPECT_EQ(bad.Wait(10s), 2);
    EXPECT_NE(bad.Err().find("--no-such-option"), std::string::npos) << bad.Err();
}

// A configuration with broken lines is reported by line and the program comes up all the same,
// with the lines it could read (here the simulated service's endpoints) in force; SIGTERM then
// ends it cleanly while its login poll is held open.
TEST(MainTest, MalformedConfigStartsAndTermEndsCleanly) {
    testing::ServiceWorld world;
    const auto ini = world.dir.Path() / "bad.ini";
    std::ofstream(ini) << world.IniText() << "[marketing\nGroupInterval=soon\nthis is no setting\n";

    Child child({"--headless", "--config", ini.string(), "--data-dir", world.dir.Path().string()});
    ASSERT_TRUE(child.ReadUntil(ShowsQrCode, 20s)) << child.Out() << child.Err();
    EXPECT_TRUE(child.Out().starts_with("请先扫描上面的二维码登录您的微信\n"));
    EXPECT_TRUE(std::filesystem::exists(world.dir.Path() / "mdb.mdb"));

    ASSERT_TRUE(testing::Eventually([&] { return !world.service->RequestsTo("login").empty(); }));
    kill(child.Pid(), SIGTERM);
    EXPECT_EQ(child.Wait(10s), 0) << child.Err();
    for (const char* line : {"bad.ini:10:", "bad.ini:11:", "bad.ini:12:"})
        EXPECT_NE(child.Err().find(line), std::string::npos) << line << "\n" << child.Err();
}

// SIGTERM while the program logs a sync reply of many messages: it ends at once and cleanly.
// (Time to exit is reported, not asserted: the benchmark wxp_bench_sync measures the read.)
TEST(MainTest, TermInTheMiddleOfAHugeSyncEndsCleanly) {
    constexpr std::size_t kMessages = 20000;
    testing::ServiceWorld world;
    const auto ini = world.dir.Path() / "wxpilot.ini";
    std::ofstream(ini) << world.IniText();

    Child child({"--headless", "--config", ini.string(), "--data-dir", world.dir.Path().string()});
    ASSERT_TRUE(child.ReadUntil(ShowsQrCode, 20s)) << child.Out() << child.Err();
    ASSERT_TRUE(world.service->Scan() && world.service->Confirm());
    ASSERT_TRUE(child.ReadUntil(
        [](const std::string& out) { return out.find("加载完成") != std::string::npos; }, 20s))
        << child.Out() << child.Err();
    world.service->QueueFriendTexts(std::string(sim::sample::kFriendLin), "消息", kMessages);
    ASSERT_TRUE(child.ReadUntil(
        [](const std::string& out) { return out.find("消息1\t") != std::string::npos; }, 60s))
        << child.Err();

    kill(child.Pid(), SIGTERM);
    const auto sent = std::chrono::steady_clock::now();
    int code = -1;
    // Its standard output is read meanwhile, as a terminal or a journal would.
    while (code == -1 && std::chrono::steady_clock::now() - sent < 10s) {
        child.ReadUntil([](const std::string&) { return false; }, 10ms);
        code = child.Wait(10ms);
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - sent);
    std::cout << "stopped " << took.count() << " ms after SIGTERM\n";
    EXPECT_EQ(code, 0) << child.Err();
    EXPECT_EQ(child.Err().find("did not stop"), std::string::npos) << child.Err();
}

// A headless account must not carry the window's libraries, even where a display is at hand:
// hundreds of them run side by side on one host. Read once the program is fully up, so a library
// loaded late would show too.
TEST(MainTest, HeadlessRunLoadsNoQt) {
    testing::ServiceWorld world;
    const auto ini = world.dir.Path() / "wxpilot.ini";
    std::ofstream(ini) << world.IniText();

    Child child({"--headless", "--data-dir", world.dir.Path().string()},
                {"QT_QPA_PLATFORM=offscreen", "DISPLAY=:0"});
    ASSERT_TRUE(child.ReadUntil(ShowsQrCode, 20s)) << child.Out() << child.Err();
    const std::string maps = MappedFiles(child.Pid());
    EXPECT_NE(maps.find("libstdc++"), std::string::npos) << "no mappings read";
    EXPECT_EQ(maps.find("libQt6"), std::string::npos) << maps;
    EXPECT_EQ(ExecutableOf(child.Pid()).filename(), "wxpilot");
    kill(child.Pid(), SIGTERM);
    EXPECT_EQ(child.Wait(10s), 0) << child.Err();
}

#ifdef WXP_WITH_GUI
// A window is wanted but the window's program is missing (a copy of wxpilot on its own): the
// program says so and signs in headless rather than failing.
TEST(MainTest, WindowWantedWithoutTheDesktopProgramRunsHeadless) {
    testing::ServiceWorld world;
    const auto ini = world.dir.Path() / "wxpilot.ini";
    std::ofstream(ini) << world.IniText();
    const fs::path lone = world.dir.Path() / "bin" / "wxpilot";
    fs::create_directories(lone.parent_path());
    fs::copy_file(WXPILOT_EXECUTABLE, lone);

    Child child({"--data-dir", world.dir.Path().string()}, {"QT_QPA_PLATFORM=offscreen"},
                lone.string());
    ASSERT_TRUE(child.ReadUntil(ShowsQrCode, 20s)) << child.Out() << child.Err();
    EXPECT_NE(child.Err().find("wxpilot-desktop"), std::string::npos) << child.Err();
    EXPECT_NE(child.Err().find("running headless"), std::string::npos) << child.Err();
    kill(child.Pid(), SIGTERM);
    EXPECT_EQ(child.Wait(10s), 0) << child.Err();
}

// In window mode Ctrl-C and SIGTERM end the program as closing the window does: the held login
// poll is given up, the workers stop and the exit is clean.
TEST(MainTest, WindowModeEndsCleanlyOnStopSignals) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        testing::ServiceWorld world;
        const auto ini = world.dir.Path() / "wxpilot.ini";
        std::ofstream(ini) << world.IniText();

        Child child({"--config", ini.string(), "--data-dir", world.dir.Path().string()},
                    {"QT_QPA_PLATFORM=offscreen"});
        // The program starts only once the window is up and the signals are caught.
        ASSERT_TRUE(testing::Eventually([&] {
            return !world.service->RequestsTo("login").empty();
        })) << child.Err();
        // wxpilot has become the window's program, in the same process.
        EXPECT_EQ(ExecutableOf(child.Pid()).filename(), "wxpilot-desktop");
        kill(child.Pid(), signal);
        EXPECT_EQ(child.Wait(10s), 0) << child.Err();
    }
}
#endif

}  // namespace
}  // namespace wxp::program
