// The wxpilot executable itself: options, configuration problems and signals.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "headless_world.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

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
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view entry(*e);
            const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& v) {
                return entry.substr(0, entry.find('=') + 1) == v.substr(0, v.find('=') + 1);
            });
            if (!replaced) envAll.emplace_back(entry);
        }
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

// A configuration file that cannot be read ends the program with the reason before anything
// starts: going on with the defaults would sign a test setup into the real service.
TEST(MainTest, AConfigurationThatCannotBeReadIsRefused) {
    test::TempDir dir;
    const fs::path data = dir.Path() / "data";
    fs::create_directory(data);
    fs::permissions(data, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path big = dir.Path() / "big.ini";
    std::ofstream(big) << "[app]\n" << std::string(2 * 1024 * 1024, '#') << "\n";
    const fs::path fifo = dir.Path() / "fifo.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path locked = dir.Path() / "locked.ini";
    std::ofstream(locked) << "[app]\n";
    fs::permissions(locked, fs::perms::none, fs::perm_options::replace);
    const bool canReadAnything = geteuid() == 0;

    const struct {
        const char* name;
        std::vector<std::string> config;
        std::string reason;
    } cases[] = {
        {"missing", {"--config", (dir.Path() / "absent.ini").string()}, "not found"},
        {"over 1 MB", {"--config", big.string()}, "larger than 1 MB"},
        {"a FIFO", {"--config", fifo.string()}, "not a regular file"},
        {"unreadable", {"--config", locked.string()}, "Permission denied"},
        {"the data directory's, a FIFO", {}, "not a regular file"},
    };
    ASSERT_EQ(mkfifo((data / "wxpilot.ini").c_str(), 0600), 0);
    for (const auto& c : cases) {
        if (c.reason == "Permission denied" && canReadAnything) continue;
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"--headless", "--data-dir", data.string()};
        args.insert(args.end(), c.config.begin(), c.config.end());
        Child child(args);
        EXPECT_EQ(child.Wait(10s), 2) << child.Err();
        EXPECT_NE(child.Err().find("wxpilot: the configuration cannot be used: "),
                  std::string::npos)
            << child.Err();
        EXPECT_NE(child.Err().find(c.reason), std::string::npos) << child.Err();
        EXPECT_EQ(child.Out(), "") << "it did nothing";
    }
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

// The processors a process may run on, as the system lists them ("0-7").
std::string AllowedProcessors(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Cpus_allowed_list:"))
            return line.substr(line.find_last_of("\t ") + 1);
    return {};
}

// Many accounts on one host must spread over its processors: nothing binds the process unless
// the configuration names processors.
TEST(MainTest, RunsOnEveryProcessorUnlessCpuAffinityNamesSome) {
    const std::string ours = AllowedProcessors(getpid());
    ASSERT_FALSE(ours.empty());
    for (const std::string& affinity : {std::string(), std::string("0")}) {
        SCOPED_TRACE("CpuAffinity=" + affinity);
        testing::ServiceWorld world;
        const auto ini = world.dir.Path() / "wxpilot.ini";
        std::ofstream(ini) << world.IniText()
                           << (affinity.empty() ? "" : "[app]\nCpuAffinity=" + affinity + "\n");
        Child child({"--headless", "--data-dir", world.dir.Path().string()}, {});
        ASSERT_TRUE(child.ReadUntil(ShowsQrCode, 20s)) << child.Out() << child.Err();
        EXPECT_EQ(AllowedProcessors(child.Pid()), affinity.empty() ? ours : affinity);
        kill(child.Pid(), SIGTERM);
        EXPECT_EQ(child.Wait(10s), 0) << child.Err();
    }
}

mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Under any umask every folder the program makes is 0700 and every file it writes 0600: the
// store, the history with its journal files, the state, the QR image, the demo's own files.
TEST(MainTest, EveryFileWrittenIsPrivateUnderAnyUmask) {
    for (const mode_t mask : {mode_t{0}, mode_t{077}}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        test::TempDir dir;
        const fs::path data = dir.Path() / "new" / "data";
        const mode_t before = ::umask(mask);
        Child child({"--headless", "--demo", "--data-dir", data.string()});
        ::umask(before);
        ASSERT_TRUE(child.ReadUntil(ShowsQrCode, 30s)) << child.Out() << child.Err();
        // The history's journal files live only while it is open.
        const fs::path history = data / "demo" / "history.sqlite";
        for (const char* suffix : {"-wal", "-shm"}) {
            const fs::path journal = history.string() + suffix;
            ASSERT_TRUE(testing::Eventually([&] { return fs::exists(journal); })) << journal;
            EXPECT_EQ(ModeOf(journal), 0600u) << journal;
        }
        kill(child.Pid(), SIGTERM);
        ASSERT_EQ(child.Wait(10s), 0) << child.Err();

        std::vector<std::string> seen;
        for (const fs::path& folder : {dir.Path() / "new", data})
            EXPECT_EQ(ModeOf(folder), 0700u) << folder;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(data)) {
            seen.push_back(entry.path().filename().string());
            EXPECT_EQ(ModeOf(entry.path()), entry.is_directory() ? 0700u : 0600u) << entry.path();
        }
        for (const char* name : {"mdb.mdb", "history.sqlite", "qr.jpg", "wxpilot.lock"})
            EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end()) << name;
    }
}

// A data directory or configuration others could change is refused before anything is read;
// one others can only read is used with a warning.
TEST(MainTest, ADataDirectoryOthersCanChangeIsRefused) {
    test::TempDir dir;
    const fs::path data = dir.Path() / "data";
    fs::create_directory(data);
    const auto listStore = [&](const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"--data-dir", data.string(), "--list-store"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    for (const mode_t mode : {mode_t{0777}, mode_t{0770}, mode_t{01777}}) {
        ::chmod(data.c_str(), mode);
        Child shared(listStore());
        EXPECT_EQ(shared.Wait(10s), 1) << mode;
        EXPECT_NE(shared.Err().find("--data-dir is not private: " + data.string()),
                  std::string::npos)
            << shared.Err();
        EXPECT_FALSE(fs::exists(data / "mdb.mdb")) << "nothing was opened";
    }
    ::chmod(data.c_str(), 0700);
    ASSERT_EQ(::chown(data.c_str(), 65534, 65534), 0);
    Child theirs(listStore());
    EXPECT_EQ(theirs.Wait(10s), 1);
    EXPECT_NE(theirs.Err().find("belongs to another user"), std::string::npos) << theirs.Err();
    ASSERT_EQ(::chown(data.c_str(), ::geteuid(), ::getegid()), 0);

    ::chmod(data.c_str(), 0755);
    Child readable(listStore());
    EXPECT_EQ(readable.Wait(10s), 0) << readable.Err();
    EXPECT_NE(readable.Err().find("warning: the data directory " + data.string()),
              std::string::npos)
        << readable.Err();
    ::chmod(data.c_str(), 0700);

    const fs::path ini = dir.Path() / "shared.ini";
    std::ofstream(ini) << "[app]\nOnScanNeeded=/bin/true\n";
    ::chmod(ini.c_str(), 0666);
    Child config({"--headless", "--config", ini.string(), "--data-dir", data.string()});
    EXPECT_EQ(config.Wait(10s), 1);
    EXPECT_NE(config.Err().find("the configuration is not private: " + ini.string()),
              std::string::npos)
        << config.Err();
}

// One program per data directory: a second start says who holds it and ends; the lock goes
// with its holder however that ends (a clean stop, or killed).
TEST(MainTest, ASecondProgramOnTheSameDataDirectoryIsRefused) {
    test::TempDir dir;
    const std::vector<std::string> args{"--headless", "--demo", "--data-dir", dir.Path().string()};
    const auto started = [](Child& child) {
        return child.ReadUntil(
            [](const std::string& out) { return out.find("\nqr\t") != std::string::npos; }, 30s);
    };
    auto first = std::make_unique<Child>(args);
    ASSERT_TRUE(started(*first)) << first->Err();
    Child second(args);
    EXPECT_EQ(second.Wait(10s), 1);
    EXPECT_NE(second.Err().find("另一个 wxpilot 正在使用此数据目录：进程 " +
                                std::to_string(first->Pid())),
              std::string::npos)
        << second.Err();
    EXPECT_EQ(second.Out(), "") << "it did nothing";
    // A clean-up script deletes the lock's file: the directory stays locked all the same.
    ASSERT_TRUE(fs::remove(dir.Path() / "demo" / "wxpilot.lock"));
    Child third(args);
    EXPECT_EQ(third.Wait(10s), 1);
    EXPECT_NE(third.Err().find("另一个 wxpilot 正在使用此数据目录"), std::string::npos)
        << third.Err();
    EXPECT_EQ(third.Out(), "") << "it did nothing";

    kill(first->Pid(), SIGTERM);
    EXPECT_EQ(first->Wait(10s), 0);
    Child fourth(args);
    ASSERT_TRUE(started(fourth)) << fourth.Err();
    kill(fourth.Pid(), SIGKILL);
    EXPECT_EQ(fourth.Wait(10s), -1);
    Child fifth(args);
    ASSERT_TRUE(started(fifth)) << fifth.Err();
    kill(fifth.Pid(), SIGTERM);
    EXPECT_EQ(fifth.Wait(10s), 0);
}

// Beside a running program the store commands that add to its store say who holds the
// directory and end; the ones that read run, and the history's CSV goes to standard output.
TEST(MainTest, StoreCommandsBesideARunningProgram) {
    test::TempDir dir;
    Child running({"--headless", "--demo", "--data-dir", dir.Path().string()});
    ASSERT_TRUE(running.ReadUntil(ShowsQrCode, 30s)) << running.Err();
    const std::string demo = (dir.Path() / "demo").string();

    Child add({"--data-dir", demo, "--add-content", "group", "x"});
    EXPECT_EQ(add.Wait(10s), 1);
    EXPECT_EQ(add.Err(), "wxpilot: 另一个 wxpilot 正在使用此数据目录：进程 " +
                             std::to_string(running.Pid()) + "\n");
    Child list({"--data-dir", demo, "--list-store"});
    EXPECT_EQ(list.Wait(10s), 0) << list.Err();
    EXPECT_TRUE(list.Out().starts_with("[流程]\n")) << list.Out();
    for (const char* csv : {"-", "/dev/stdout"}) {
        Child history({"--data-dir", demo, "--history", "--csv", csv});
        EXPECT_EQ(history.Wait(10s), 0) << csv << ": " << history.Err();
        EXPECT_TRUE(history.Out().starts_with("\xEF\xBB\xBF\"时间\"")) << csv;
    }

    kill(running.Pid(), SIGTERM);
    EXPECT_EQ(running.Wait(10s), 0) << running.Err();
    Child addAfter({"--data-dir", demo, "--add-content", "group", "x"});
    EXPECT_EQ(addAfter.Wait(10s), 0) << addAfter.Err();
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

// A second start of the window on the same data directory brings the running window forward
// instead of running beside it.
TEST(MainTest, ASecondWindowStartBringsTheRunningWindowForward) {
    test::TempDir dir;
    const std::vector<std::string> args{"--demo", "--data-dir", dir.Path().string()};
    Child first(args, {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(
        testing::Eventually([&] { return fs::exists(dir.Path() / "demo" / "wxpilot.sock"); }, 30s))
        << first.Err();
    EXPECT_TRUE(testing::Eventually(
        [&] { return (ModeOf(dir.Path() / "demo" / "wxpilot.sock") & 0777) == 0600u; }));
    Child second(args, {"QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(second.Wait(10s), 0) << second.Err();
    EXPECT_NE(
        second.Err().find("另一个 wxpilot 正在使用此数据目录：进程 " + std::to_string(first.Pid())),
        std::string::npos)
        << second.Err();
    EXPECT_NE(second.Err().find("brought to the front"), std::string::npos) << second.Err();
    kill(first.Pid(), SIGTERM);
    EXPECT_EQ(first.Wait(10s), 0) << first.Err();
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

// The window's program writes standard error after `wxpilot` has handed over to it: its lines
// (here a configuration problem) come without a stray prefix, and a session without
// XDG_RUNTIME_DIR draws no warning from Qt; the data directory's private one stands in.
TEST(MainTest, WindowModeStandardErrorIsTheProgramsOwn) {
    testing::ServiceWorld world;
    const auto ini = world.dir.Path() / "bad.ini";
    std::ofstream(ini) << world.IniText() << "this is no setting\n";

    Child child({"--config", ini.string(), "--data-dir", world.dir.Path().string()},
                {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR="});
    ASSERT_TRUE(testing::Eventually([&] { return !world.service->RequestsTo("login").empty(); }))
        << child.Err();
    kill(child.Pid(), SIGTERM);
    EXPECT_EQ(child.Wait(10s), 0) << child.Err();
    EXPECT_TRUE(child.Err().starts_with(ini.string() + ":")) << child.Err();
    EXPECT_EQ(child.Err().find("XDG_RUNTIME_DIR"), std::string::npos) << child.Err();
    const fs::path runtime = world.dir.Path() / "runtime";
    EXPECT_EQ(fs::status(runtime).permissions() & fs::perms::all, fs::perms::owner_all);
}
#endif

}  // namespace
}  // namespace wxp::program
