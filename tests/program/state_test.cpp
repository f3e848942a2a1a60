// The kept state: the file, its debounced writer, and what the window keeps in it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "domain/contacts.h"
#include "program/config.h"
#include "program/program.h"
#include "program/state_file.h"
#include "program/state_keeper.h"
#include "program/state_window.h"
#include "program/state_writer.h"
#include "support/eventually.h"
#include "support/gate_clock.h"
#include "support/temp_dir.h"
#include "views/window_state.h"

namespace wxp::program {
namespace {

using namespace std::chrono_literals;
using test::Eventually;
using test::GateClock;
using test::TempDir;

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

TEST(StateFileTest, AnyTextAndListSurviveAWriteAndARead) {
    const std::vector<std::string> values = {
        "",
        "你好！\r\n欢迎光临",
        "  blanks kept  ",
        "a \"quoted\" ; not a comment",
        "one,two",
        "C:\\pictures\\x41.jpg",  // a backslash before x and hex digits is still a backslash
        std::string("nul\0inside", 10),
        "#=;\\\"",
        " key = value ; # \\x",
        "\xff\xfe not UTF-8 \xe4\xbd",
        "new\nline\rand\ttab",
    };
    const std::vector<std::string> names = {"周末爬山群", "Tom, Lee", "  x  ",    "a\\x2Cb",
                                            " 福利群",    "Bob ",     "\t#;=\"\\"};
    TempDir dir;
    const auto path = dir.Path() / "state.ini";
    {
        StateFile file(path);
        for (std::size_t i = 0; i < values.size(); ++i)
            file.Set("texts", "Key" + std::to_string(i), values[i]);
        file.SetList("lists", "Names", names);
        file.SetList("lists", "None", {});
        ASSERT_TRUE(file.Write());
    }
    StateFile read(path);
    ASSERT_EQ(read.Read().status, StateFile::LoadStatus::Loaded);
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(read.Get("texts", "Key" + std::to_string(i)), values[i]) << i;
    // Every item as it was, outer blanks and commas included.
    EXPECT_EQ(read.GetList("lists", "Names"), names);
    EXPECT_TRUE(read.GetList("lists", "None").empty());
    EXPECT_EQ(read.Get("texts", "Missing"), std::nullopt);
    EXPECT_EQ(read.Get("nosection", "Key0"), std::nullopt);
}

TEST(StateFileTest, HandWrittenPlainValuesRead) {
    TempDir dir;
    const auto path = dir.Path() / "state.ini";
    WriteText(path,
              "; by hand\n[marketing]\nGroupInterval = 60 ; seconds\nGroupTargets=甲, 乙 ,丙\n");
    StateFile file(path);
    ASSERT_EQ(file.Read().status, StateFile::LoadStatus::Loaded);
    EXPECT_EQ(file.Get("marketing", "GroupInterval"), "60");
    EXPECT_EQ(file.GetList("marketing", "GroupTargets"),
              (std::vector<std::string>{"甲", "乙", "丙"}));
}

// What an earlier version wrote reads as it did, a hand-written value with quotes in it survives
// the next write, and the quotes an earlier version put around such a value (`"say "hi""`) read
// as the value it meant.
TEST(StateFileTest, HandWrittenAndEarlierFilesReadTheSameAfterAWrite) {
    TempDir dir;
    const auto path = dir.Path() / "state.ini";
    WriteText(path,
              "[marketing]\n"
              "memo=say \"hi\"\n"
              "old=\"say \"hi\"\"\n"
              "Greeting=\"你好\\x0D\\x0A再见 \\x22q\\x22\"\n"
              "GroupTargets=\"甲\\x2C乙,丙, 丁\"\n"
              "Path=C:\\dir\\x41\n");
    const auto expectValues = [](const StateFile& file) {
        EXPECT_EQ(file.Get("marketing", "memo"), "say \"hi\"");
        EXPECT_EQ(file.Get("marketing", "old"), "say \"hi\"");
        EXPECT_EQ(file.Get("marketing", "Greeting"), "你好\r\n再见 \"q\"");
        EXPECT_EQ(file.GetList("marketing", "GroupTargets"),
                  (std::vector<std::string>{"甲,乙", "丙", "丁"}));
        EXPECT_EQ(file.Get("marketing", "Path"), "C:\\dirA");
    };
    StateFile first(path);
    ASSERT_EQ(first.Read().status, StateFile::LoadStatus::Loaded);
    expectValues(first);
    ASSERT_TRUE(first.Write());
    const std::string written = ReadAll(path);
    StateFile second(path);
    ASSERT_EQ(second.Read().status, StateFile::LoadStatus::Loaded) << written;
    expectValues(second);
    EXPECT_EQ(second.Text(), written) << "a write after a read changes nothing";
}

// Private under any umask; a file too large to be the program's is not read.
TEST(StateFileTest, WrittenPrivateAndReadBounded) {
    TempDir dir;
    const auto path = dir.Path() / "state.ini";
    for (const mode_t mask : {mode_t{0}, mode_t{077}}) {
        const mode_t before = ::umask(mask);
        StateFile file(path);
        file.Set("s", "K", "v");
        const bool written = file.Write();
        ::umask(before);
        ASSERT_TRUE(written);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << "umask " << mask;
    }
    WriteText(path, "[s]\nK=\"" + std::string(1024 * 1024, 'x') + "\"\n");
    StateFile file(path);
    const StateFile::Load load = file.Read();
    EXPECT_EQ(load.status, StateFile::LoadStatus::Unreadable);
    EXPECT_EQ(load.problem, "larger than 1 MB");
}

// The file is replaced by a rename: a reader holding the old file sees it whole, and no
// temporary file is left behind.
TEST(StateFileTest, WriteReplacesTheFileAtomically) {
    TempDir dir;
    const auto path = dir.Path() / "state.ini";
    StateFile file(path);
    file.Set("s", "K", "old");
    ASSERT_TRUE(file.Write());
    std::ifstream holder(path, std::ios::binary);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    file.Set("s", "K", "new");
    ASSERT_TRUE(file.Write());
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    const std::string old((std::istreambuf_iterator<char>(holder)), {});
    EXPECT_EQ(old, "[s]\nK=\"old\"\n");
    EXPECT_EQ(ReadAll(path), "[s]\nK=\"new\"\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// A damaged file is never overwritten: it stays until the first write, which sets it aside as
// state.ini.bad and writes a new file beside it.
TEST(StateFileTest, UnreadableFileIsSetAsideBeforeTheFirstWrite) {
    struct Case {
        const char* name;
        std::string text;  // empty: a directory
    };
    const std::vector<Case> cases = {
        {"binary", std::string("\xff\xfe[marketing]\n\x80\x81=\x01", 17)},
        {"cut line", "[marketing]\nGreeting=\"unfinished\n"},
        {"no section", "Greeting=hi\n"},
        {"directory", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir.Path() / "state.ini";
        if (c.text.empty())
            std::filesystem::create_directory(path);
        else
            WriteText(path, c.text);

        StateFile file(path);
        const StateFile::Load load = file.Read();
        EXPECT_EQ(load.status, StateFile::LoadStatus::Unreadable);
        EXPECT_FALSE(load.problem.empty());
        EXPECT_EQ(file.Text(), "");
        if (!c.text.empty()) {
            EXPECT_EQ(ReadAll(path), c.text);
        }

        file.Set("s", "K", "v");
        ASSERT_TRUE(file.Write());
        const auto bad = dir.Path() / "state.ini.bad";
        ASSERT_TRUE(std::filesystem::exists(bad));
        if (!c.text.empty()) {
            EXPECT_EQ(ReadAll(bad), c.text);
        }
        EXPECT_EQ(ReadAll(path), "[s]\nK=\"v\"\n");
    }
}

// Changes within the delay make one write with the latest values; Stop() cuts a pending delay
// short and writes what is left, and writes nothing when nothing changed.
TEST(StateWriterTest, WritesOncePerDelayAndAtStop) {
    TempDir dir;
    const auto path = dir.Path() / "state.ini";
    StateFile file(path);
    GateClock clock(GateClock::Mode::Gated);
    std::atomic<int> value = 0;
    StateWriter writer(file, clock, [&] { file.Set("s", "V", std::to_string(value.load())); });

    value = 1;
    writer.Changed();
    ASSERT_TRUE(clock.AwaitGated(1));
    EXPECT_EQ(clock.LastWait(), 1000ms);
    value = 2;
    writer.Changed();
    value = 3;
    writer.Changed();
    EXPECT_FALSE(std::filesystem::exists(path)) << "written before the delay";

    clock.Release();
    ASSERT_TRUE(Eventually([&] { return writer.Writes() == 1; }));
    EXPECT_EQ(file.Get("s", "V"), "3");
    EXPECT_EQ(ReadAll(path), "[s]\nV=\"3\"\n");
    EXPECT_EQ(clock.Gated(), 1u) << "a change already written must not cause a second write";

    value = 4;
    writer.Changed();
    ASSERT_TRUE(clock.AwaitGated(2));
    writer.Stop();
    EXPECT_EQ(writer.Writes(), 2u);
    EXPECT_EQ(ReadAll(path), "[s]\nV=\"4\"\n");

    StateFile other(dir.Path() / "other.ini");
    StateWriter idle(other, clock, {});
    idle.Stop();
    EXPECT_EQ(idle.Writes(), 0u);
    EXPECT_FALSE(std::filesystem::exists(other.Path()));
}

// Every setting control, the ticks by name, the positions, the rounds and the running work go
// into the file and come back into a window that starts from the layout's values.
TEST(StateWindowTest, EveryControlRoundTrips) {
    TempDir dir;
    const auto path = dir.Path() / "state.ini";
    domain::Model beforeModel;
    views::WindowState before{beforeModel};
    before.autoAcceptFriends.Set(false);
    before.greeting.Set("欢迎, \"朋友\"\r\n第二行");
    before.groupAutoRemark.Set(true);
    before.groupInterval.Set("180");
    before.groupCycles.Set("3");
    before.friendAutoRemark.Set(true);
    before.friendInterval.Set("75");
    before.friendCycles.Set("0");
    before.model.groups.Add(std::vector<domain::Contact>{
        {.userName = "@@a", .name = "新品推荐群"}, {.userName = "@@b", .name = "老客户, 福利群"}});
    before.model.groups.SetTicked(1, true);
    const KeptWork work{true, {4, 1, 2, true}, {7, 0, 0, false}};
    {
        StateFile file(path);
        KeepSettings(before.model, file);
        KeepTargets(marketing::BroadcastList::Group, before.model.groups.TickedNames(), file);
        KeepTargets(marketing::BroadcastList::Friend, {"TomLee", "张三"}, file);
        KeepWork(work, file);
        ASSERT_TRUE(file.Write());
    }
    StateFile file(path);
    ASSERT_EQ(file.Read().status, StateFile::LoadStatus::Loaded);
    domain::Model afterModel;
    views::WindowState after{afterModel};
    RestoreSettings(file, after.model);
    for (const views::Control* control : before.Controls()) {
        SCOPED_TRACE(control->Name());
        const views::Control* restored = after.Find(control->Name());
        if (const auto* b = dynamic_cast<const views::BoolControl*>(control)) {
            EXPECT_EQ(dynamic_cast<const views::BoolControl*>(restored)->Get(), b->Get());
        } else if (const auto* t = dynamic_cast<const views::TextControl*>(control)) {
            EXPECT_EQ(dynamic_cast<const views::TextControl*>(restored)->Get(), t->Get());
        }
    }
    EXPECT_EQ(KeptTargets(file, marketing::BroadcastList::Group),
              std::vector<std::string>{"老客户, 福利群"});
    EXPECT_EQ(KeptTargets(file, marketing::BroadcastList::Friend),
              (std::vector<std::string>{"TomLee", "张三"}));
    EXPECT_EQ(ReadKeptWork(file), work);

    RestorePositions(marketing::BroadcastList::Group, work.group, after.model);
    EXPECT_EQ(after.model.groupRun.Position().target, 4);
    EXPECT_EQ(after.model.groupRun.Position().content, 1);
    EXPECT_EQ(CurrentPositions(marketing::BroadcastList::Group, after.model).position, 4);
}

// A kept file that names values the window cannot take leaves those controls alone; missing
// and damaged positions count as 0 and nothing as running.
TEST(StateWindowTest, MissingOrUnreadableValuesKeepTheLayoutsValues) {
    TempDir dir;
    const auto path = dir.Path() / "state.ini";
    WriteText(path,
              "[marketing]\nAutoAcceptFriends=perhaps\nGroupCycles=2\n"
              "[positions]\nGroupPosition=-3\nFriendPosition=x\n[running]\nAutoReply=maybe\n");
    StateFile file(path);
    ASSERT_EQ(file.Read().status, StateFile::LoadStatus::Loaded);
    domain::Model windowModel;
    views::WindowState window{windowModel};
    RestoreSettings(file, window.model);
    EXPECT_TRUE(window.autoAcceptFriends.Get());
    EXPECT_EQ(window.groupCycles.Get(), "2");
    EXPECT_EQ(window.greeting.Get(), "你好！");
    // A number out of range is read as it is, for the resume to fit to its lists and say so.
    KeptWork expected;
    expected.group.position = -3;
    EXPECT_EQ(ReadKeptWork(file), expected);
}

// A kept interval or rounds value that cannot be used is said once, naming the key, and the
// box keeps its value.
TEST(StateWindowTest, KeptBroadcastNumbersThatCannotBeUsedAreSaidAndLeftOut) {
    TempDir dir;
    const auto path = dir.Path() / "state.ini";
    WriteText(path,
              "[marketing]\nGroupInterval=\"abc\"\nFriendInterval=\"0\"\nGroupCycles=\"-3\"\n"
              "FriendCycles=\"3\"\n");
    StateFile file(path);
    ASSERT_EQ(file.Read().status, StateFile::LoadStatus::Loaded);
    domain::Model windowModel;
    views::WindowState window{windowModel};
    window.friendInterval.Set("45");  // as the configuration set it
    RestoreSettings(file, window.model);
    EXPECT_EQ(window.groupInterval.Get(), "30");
    EXPECT_EQ(window.friendInterval.Get(), "45");
    EXPECT_EQ(window.groupCycles.Get(), "0");
    EXPECT_EQ(window.friendCycles.Get(), "3");
    EXPECT_EQ(window.model.settings.IntervalSeconds(domain::BroadcastList::Friend), 45);
    EXPECT_EQ(window.model.settings.Rounds(domain::BroadcastList::Friend), 3);
    EXPECT_EQ(window.prompt.Text(),
              "运行状态文件中的GroupInterval“abc”无效，已使用默认值\r\n"
              "运行状态文件中的GroupCycles“-3”无效，已使用默认值\r\n"
              "运行状态文件中的FriendInterval“0”无效，已使用默认值\r\n");
}

struct KeeperWorld {
    explicit KeeperWorld(Config config = {}) {
        program = std::make_unique<Program>(
            ProgramSetup{std::move(config), dir.Path(), /*applyCpuAffinity=*/false}, clock);
        window = std::make_unique<views::WindowState>(program->Model());
    }
    std::filesystem::path StatePath() const { return dir.Path() / kStateFileName; }

    TempDir dir;
    GateClock clock{GateClock::Mode::Open};
    std::unique_ptr<Program> program;
    // The desktop's view of the model.
    std::unique_ptr<views::WindowState> window;
};

constexpr const char* kKeptText =
    "[marketing]\nGreeting=\"kept greeting\"\nGroupInterval=\"360\"\nFriendCycles=\"4\"\n"
    "[positions]\nGroupPosition=\"2\"\nGroupContentPosition=\"1\"\nFriendPosition=\"5\"\n"
    "[running]\nGroupBroadcast=\"true\"\n";

// The window starts from the kept settings; headless keeps the configuration's, and both take
// the positions.
TEST(StateKeeperTest, RestoresSettingsOnlyWhereAskedAndPositionsAlways) {
    for (const bool restoreSettings : {true, false}) {
        SCOPED_TRACE(restoreSettings ? "window" : "headless");
        Config config;
        config.greeting = "configured";
        KeeperWorld world(config);
        WriteText(world.StatePath(), kKeptText);
        views::WindowState& window = *world.window;
        if (!restoreSettings) window.greeting.Set(config.greeting);

        StateKeeper keeper(*world.program, {.restoreSettings = restoreSettings});
        keeper.Restore();
        EXPECT_EQ(window.greeting.Get(), restoreSettings ? "kept greeting" : "configured");
        EXPECT_EQ(window.groupInterval.Get(), restoreSettings ? "360" : "30");
        EXPECT_EQ(window.friendCycles.Get(), restoreSettings ? "4" : "1");
        EXPECT_EQ(window.model.groupRun.Position().target, 2);
        EXPECT_EQ(window.model.groupRun.Position().content, 1);
        EXPECT_EQ(window.model.friendRun.Position().target, 5);
        EXPECT_EQ(window.prompt.Text(), "");

        // Stopped before any login: what was running still is to be resumed next time.
        window.greeting.Set("changed");
        keeper.Stop();
        StateFile written(world.StatePath());
        ASSERT_EQ(written.Read().status, StateFile::LoadStatus::Loaded);
        EXPECT_EQ(written.Get("marketing", "Greeting"), "changed");
        EXPECT_TRUE(ReadKeptWork(written).group.running);
        EXPECT_EQ(ReadKeptWork(written).group.position, 2);
    }
}

TEST(StateKeeperTest, UnreadableFileIsReportedOnceAndDefaultsAreUsed) {
    KeeperWorld world;
    const std::string damaged = "[marketing]\nGreeting=\"kept\n[positions]\nGroupPosition=3\n";
    WriteText(world.StatePath(), damaged);
    views::WindowState& window = *world.window;
    StateKeeper keeper(*world.program, {});
    keeper.Restore();
    const std::string prompt = window.prompt.Text();
    EXPECT_NE(prompt.find("运行状态文件无法读取，已使用默认值：" + world.StatePath().string()),
              std::string::npos)
        << prompt;
    EXPECT_EQ(prompt.find("\r\n"), prompt.size() - 2) << "one line";
    EXPECT_EQ(window.greeting.Get(), "你好！");
    EXPECT_EQ(window.model.groupRun.Position().target, 0);
    EXPECT_EQ(ReadAll(world.StatePath()), damaged) << "left in place until something changes";

    window.groupCycles.Set("5");
    keeper.Stop();
    EXPECT_EQ(ReadAll(world.StatePath().string() + ".bad"), damaged);
    StateFile written(world.StatePath());
    ASSERT_EQ(written.Read().status, StateFile::LoadStatus::Loaded);
    EXPECT_EQ(written.Get("marketing", "GroupCycles"), "5");
}

// Changes that say nothing about settings (the account label, the log cursor, lists filled by
// a login) do not cause a write; settings do, once the delay has passed.
TEST(StateKeeperTest, OnlyKeptValuesCauseWrites) {
    KeeperWorld world;
    world.clock.SetOpen(false);
    views::WindowState& window = *world.window;
    StateKeeper keeper(*world.program, {});
    keeper.Restore();

    window.accountLabel.Set("someone");
    window.model.friends.Add(std::vector<domain::Contact>{{.userName = "@tom", .name = "TomLee"}});
    EXPECT_EQ(world.clock.Gated(), 0u);

    window.friendAutoRemark.Set(true);
    ASSERT_TRUE(world.clock.AwaitGated(1));
    world.clock.Release();
    ASSERT_TRUE(Eventually([&] { return keeper.Writer().Writes() == 1; }));
    StateFile written(world.StatePath());
    ASSERT_EQ(written.Read().status, StateFile::LoadStatus::Loaded);
    EXPECT_EQ(written.Get("marketing", "FriendAutoRemark"), "true");
    EXPECT_TRUE(KeptTargets(written, marketing::BroadcastList::Friend).empty());
}

// The rows of a login show before its AfterLogin puts the kept ticks back, and the user may tick
// them at once; a stop in that moment keeps the kept names and the new ticks alike. Once the
// ticks are back the list is what is kept, and a refill for the next login takes nothing away
// until that login has put them back.
TEST(StateKeeperTest, TicksMadeBeforeTheKeptOnesAreBackAreKeptBesideThem) {
    KeeperWorld world;
    {
        StateFile kept(world.StatePath());
        KeepTargets(marketing::BroadcastList::Group, {"乙群"}, kept);
        ASSERT_TRUE(kept.Write());
    }
    views::WindowState& window = *world.window;
    const auto fill = [&] {
        window.model.groups.Clear();
        window.model.groups.Add(std::vector<domain::Contact>{{.userName = "@@a", .name = "甲群"},
                                                             {.userName = "@@b", .name = "乙群"},
                                                             {.userName = "@@c", .name = "丙群"}});
    };
    const auto keptAfterStop = [&](StateKeeper& keeper) {
        keeper.Stop();
        StateFile written(world.StatePath());
        EXPECT_EQ(written.Read().status, StateFile::LoadStatus::Loaded);
        return KeptTargets(written, marketing::BroadcastList::Group);
    };
    using Names = std::vector<std::string>;

    {
        StateKeeper keeper(*world.program, {.resumeWork = false});
        keeper.Restore();
        fill();
        window.model.groups.SetTicked(0, true);
        EXPECT_EQ(keptAfterStop(keeper), (Names{"乙群", "甲群"})) << "stopped before AfterLogin";
    }
    {
        StateKeeper keeper(*world.program, {.resumeWork = false});
        keeper.Restore();
        fill();
        window.model.groups.SetTicked(2, true);
        keeper.AfterLogin();
        EXPECT_EQ(window.model.groups.TickedNames(), (Names{"甲群", "乙群", "丙群"}));
        window.model.groups.SetTicked(0, false);
        fill();  // the next login, before its AfterLogin
        window.model.groups.SetTicked(0, true);
        window.model.groups.SetTicked(0, false);
        EXPECT_EQ(keptAfterStop(keeper), (Names{"乙群", "丙群"}));
    }
}

// Kept groups that the contact load does not give come later with a sync. Until then their names
// stay kept; when a row appears it is ticked, once: unticked by the user it is gone like any
// other, and a second group of that name appearing later is left alone.
TEST(StateKeeperTest, AKeptNameWithoutARowIsKeptAndTickedWhenItsRowAppears) {
    KeeperWorld world;
    {
        StateFile kept(world.StatePath());
        KeepTargets(marketing::BroadcastList::Group, {"乙群", "丁群", "己群"}, kept);
        ASSERT_TRUE(kept.Write());
    }
    views::WindowState& window = *world.window;
    domain::ContactList& groups = window.model.groups;
    using Names = std::vector<std::string>;
    int marks = 0;
    const auto keptNow = [&] {
        // A change of its own makes a write that shows what is kept at this moment; a write
        // already under way when it was made may still show an earlier moment, so the file is
        // read until it carries the change. Each look sets a value no earlier look set: the
        // writer's count of writes lags the file it has just replaced, so it cannot tell two
        // looks apart.
        const std::string mark = std::to_string(10 + ++marks);
        window.groupCycles.Set(mark);
        std::optional<StateFile> written;
        EXPECT_TRUE(Eventually([&] {
            written.emplace(world.StatePath());
            return written->Read().status == StateFile::LoadStatus::Loaded &&
                   written->Get("marketing", "GroupCycles") == mark;
        }));
        return KeptTargets(*written, marketing::BroadcastList::Group);
    };

    StateKeeper keeper(*world.program, {.resumeWork = false});
    keeper.Restore();
    groups.Add(std::vector<domain::Contact>{{.userName = "@@a", .name = "甲群"},
                                            {.userName = "@@b", .name = "乙群"},
                                            {.userName = "@@c", .name = "丙群"}});
    keeper.AfterLogin();
    EXPECT_EQ(groups.TickedNames(), Names{"乙群"});
    groups.SetTicked(0, true);
    EXPECT_EQ(keptNow(), (Names{"甲群", "乙群", "丁群", "己群"}));

    groups.Add(domain::Contact{.userName = "@@e", .name = "戊群"});
    groups.Add(domain::Contact{.userName = "@@d", .name = "丁群"});
    ASSERT_TRUE(Eventually([&] { return groups.IsTicked(4); }));
    EXPECT_EQ(groups.TickedNames(), (Names{"甲群", "乙群", "丁群"}));

    groups.SetTicked(4, false);
    groups.Add(std::vector<domain::Contact>{{.userName = "@@d2", .name = "丁群"},
                                            {.userName = "@@f", .name = "己群"}});
    // Ticks go on in the order the rows came: once 己群 is ticked the other had its chance.
    ASSERT_TRUE(Eventually([&] { return groups.IsTicked(6); }));
    EXPECT_FALSE(groups.IsTicked(5));
    EXPECT_EQ(keptNow(), (Names{"甲群", "乙群", "己群"}));
    keeper.Stop();
}

}  // namespace
}  // namespace wxp::program
