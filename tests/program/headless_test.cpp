#include <gtest/gtest.h>
#include <qrencode.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "domain/contacts.h"
#include "headless_world.h"
#include "marketing/history_db.h"
#include "marketing/marketing_store.h"
#include "marketing/sqlite_db.h"
#include "program/config.h"
#include "program/headless_runner.h"
#include "program/program.h"
#include "program/qr_terminal.h"
#include "support/test_clocks.h"
#include "views/event_log_row.h"
#include "views/history_text.h"
#include "wechat/endpoints.h"

namespace wxp::program {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;
using testing::HeadlessWorld;
using testing::LockedSink;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Reads terminal QR lines back into modules (true = dark), quiet zone included.
std::vector<std::vector<bool>> ModulesOf(const std::vector<std::string>& lines) {
    std::vector<std::vector<bool>> rows;
    for (const std::string& line : lines) {
        std::vector<bool> top, bottom;
        for (std::size_t i = 0; i < line.size();) {
            if (line[i] == ' ') {
                top.push_back(true), bottom.push_back(true), ++i;
                continue;
            }
            const std::string glyph = line.substr(i, 3);
            top.push_back(glyph == "\u2584");
            bottom.push_back(glyph == "\u2580");
            i += 3;
        }
        rows.push_back(top);
        rows.push_back(bottom);
    }
    return rows;
}

// The QR lines printed right before the "qr\t<address>" line.
std::vector<std::string> QrLinesBefore(const std::vector<std::string>& lines,
                                       const std::string& addressLine) {
    std::vector<std::string> qr;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != addressLine) continue;
        std::size_t first = i;
        while (first > 0 &&
               (lines[first - 1].starts_with("\u2588") || lines[first - 1].starts_with("\u2580")))
            --first;
        qr.assign(lines.begin() + static_cast<std::ptrdiff_t>(first),
                  lines.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return qr;
}

// The drawing holds exactly the modules the encoder gives for `text`, inside a light border.
void ExpectQrOf(const std::vector<std::string>& lines, const std::string& text) {
    QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
    ASSERT_NE(code, nullptr);
    const auto modules = ModulesOf(lines);
    const int side = code->width + 4;
    ASSERT_GE(modules.size(), static_cast<std::size_t>(side));
    for (int y = 0; y < side; ++y) {
        ASSERT_EQ(modules[y].size(), static_cast<std::size_t>(side)) << "row " << y;
        for (int x = 0; x < side; ++x) {
            const bool inside = x >= 2 && y >= 2 && x < code->width + 2 && y < code->width + 2;
            const bool dark = inside && (code->data[(y - 2) * code->width + (x - 2)] & 1);
            ASSERT_EQ(modules[y][x], dark) << "module " << x << "," << y;
        }
    }
    QRcode_free(code);
}

TEST(HeadlessTest, SignsInPrintsLinesQrCodeAndEventsAndStopsPromptly) {
    HeadlessWorld world;
    world.Run();
    world.SignIn();

    const std::string uuid = world.service->CurrentUuid();
    const std::string text = "价格\t多少\\钱\r\n第二行";
    world.service->QueueFriendText(std::string(sim::sample::kFriendTom), text);
    ASSERT_TRUE(world.OutputHas("价格\\t多少\\\\钱\\r\\n第二行"));

    // The sync check is now held open by the service; stopping must cut it short.
    world.Stop();
    EXPECT_TRUE(world.ended) << "a worker outlived the shutdown deadline";

    const std::string output = world.Output();
    const std::vector<std::string> lines = Lines(output);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "请先扫描上面的二维码登录您的微信");
    EXPECT_EQ(
        lines[1],
        "然后将自动营销、群发群、群发好友设置好后点击\"开始自动营销\"按钮，软件开始自动挂机运行");
    EXPECT_FALSE(Contains(output, "\r"));

    // The QR code encodes the login address of the code on screen, and the image is saved.
    const std::string qrLine = world.QrLine(uuid);
    ASSERT_TRUE(Contains(output, qrLine + "\n")) << output;
    ExpectQrOf(QrLinesBefore(lines, qrLine),
               wechat::LoginAddress(world.service->Settings().qrImageHost, uuid));
    const auto image = world.dir.Path() / "qr.jpg";
    EXPECT_TRUE(Contains(output, "qr-image\t" + image.string()));
    std::ifstream saved(image, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(saved)), {});
    EXPECT_EQ(QrImageFileName(bytes), "qr.jpg");

    // The login lines in order. The sample account has seven friends (with the file helper)
    // and three groups when the lists are loaded; a fourth arrives with the first sync.
    const views::WindowState& window = *world.window;
    const std::string counts = "加载完成！共计：7个好友，3个群";
    EXPECT_EQ(window.model.friends.Count(), 7u);
    std::size_t at = output.find(qrLine);
    for (const std::string& line :
         std::vector<std::string>{"登录成功\n", "开始加载好友和群信息\n", counts + "\n"}) {
        const std::size_t next = output.find(line, at);
        ASSERT_NE(next, std::string::npos) << line;
        at = next;
    }

    // The friend's text as one event line with the row index and columns 0 to 5.
    const std::string columns = "\tTom Lee\t收到消息\t价格\\t多少\\\\钱\\r\\n第二行\t\t\t未处理";
    const auto eventLine = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.starts_with("event\t") && l.ends_with(columns);
    });
    ASSERT_NE(eventLine, lines.end()) << output;
    const std::string index = eventLine->substr(6, eventLine->size() - 6 - columns.size());
    ASSERT_FALSE(index.empty());
    ASSERT_EQ(index.find_first_not_of("0123456789"), std::string::npos) << index;
    const std::size_t row = std::stoul(index);
    EXPECT_EQ(window.eventLog.Cell(row, views::EventLogRow::kContent), text);

    // No credential of the session reaches the output.
    const wechat::SessionCredentials secrets = world.program->Session().Credentials();
    for (const std::string& secret :
         {secrets.Uin, secrets.Sid, secrets.Skey, secrets.PassTicket, secrets.DataTicket}) {
        ASSERT_FALSE(secret.empty());
        EXPECT_FALSE(Contains(output, secret)) << "credential in output";
    }
}

// A friend's text holding NULs arrives whole, and one whose bytes are not all UTF-8 arrives with
// U+FFFD in place of the broken ones: in the event-log row, and in event lines that escape the
// NUL and carry neither a raw NUL nor a broken byte.
TEST(HeadlessTest, TextsWithNulsAndBrokenBytesArriveWholeAndPrintClean) {
    using namespace std::string_literals;
    HeadlessWorld world;
    world.Run();
    world.SignIn();

    const std::string tom(sim::sample::kFriendTom);
    const std::string withNul = "前\0中\0后"s;
    const std::string fffd = "\uFFFD";
    world.service->QueueFriendText(tom, withNul);
    world.service->QueueFriendRawText(tom, "坏\xFF\xFE字\xE4\xB8尾");
    ASSERT_TRUE(world.OutputHas("\tTom Lee\t收到消息\t前\\0中\\0后\t")) << world.Output();
    ASSERT_TRUE(world.OutputHas("\tTom Lee\t收到消息\t坏" + fffd + fffd + "字" + fffd + "尾\t"))
        << world.Output();
    world.Stop();

    const views::TableModel& log = world.window->eventLog;
    std::vector<std::string> contents;
    for (std::size_t row = 0; row < log.RowCount(); ++row)
        contents.push_back(log.Cell(row, views::EventLogRow::kContent));
    EXPECT_NE(std::find(contents.begin(), contents.end(), withNul), contents.end());
    EXPECT_NE(std::find(contents.begin(), contents.end(), "坏" + fffd + fffd + "字" + fffd + "尾"),
              contents.end());

    const std::string output = world.Output();
    EXPECT_EQ(output.find('\0'), std::string::npos);
    EXPECT_EQ(output.find_first_of("\xFF\xFE"), std::string::npos);
}

// A friend's text and a stranger's name cannot drive the terminal or the journal: ESC, BEL and
// C1 controls arrive in the event-log row as sent and are escaped on the event line, and an
// emoji span naming ESC stays the text it is.
TEST(HeadlessTest, ControlCharactersFromOutsideArePrintedEscaped) {
    HeadlessWorld world;
    world.Run();
    world.SignIn();

    const std::string span = R"(<span class="emoji emoji1b"></span>)";
    const std::string text = "hi\x1b]0;owned\x07\x1b[2J\u009b1m" + span;
    world.service->QueueFriendText(std::string(sim::sample::kFriendTom), text);
    sim::FriendRequest ask;
    ask.nickName = "\x1b[31mred\x7f";
    ask.greeting = "\u0085bell\x07";
    world.service->QueueFriendRequest(ask);
    ASSERT_TRUE(
        world.OutputHas("\tTom Lee\t收到消息\thi\\x1b]0;owned\\x07\\x1b[2J\\u009b1m" + span + "\t"))
        << world.Output();
    ASSERT_TRUE(world.OutputHas("\\x1b[31mred\\x7f")) << world.Output();
    world.Stop();

    const views::TableModel& log = world.window->eventLog;
    bool kept = false;
    for (std::size_t row = 0; row < log.RowCount(); ++row)
        kept = kept || log.Cell(row, views::EventLogRow::kContent) == text;
    EXPECT_TRUE(kept);
    const std::string output = world.Output();
    EXPECT_EQ(output.find_first_of("\x1b\x07\x7f"), std::string::npos);
    EXPECT_EQ(output.find("\u009b"), std::string::npos);
    EXPECT_EQ(output.find("\u0085"), std::string::npos);
}

TEST(HeadlessTest, SignOutRedrawsANewQrCodeAndTheNextLoginIsHandled) {
    HeadlessWorld world;
    world.Run();
    world.SignIn();
    const std::string firstUuid = world.service->CurrentUuid();

    world.service->SignOut();
    ASSERT_TRUE(Eventually([&] {
        const std::string uuid = world.service->CurrentUuid();
        return uuid != firstUuid && world.OutputHas(world.QrLine(uuid), 0ms);
    }));
    EXPECT_TRUE(world.OutputHas("退出微信，如果需要请重新登录！\n"));
    world.SignIn(1);
    EXPECT_EQ(world.runner->LoginsHandled(), 2u);
}

// A run keeps what it did in history.sqlite beside mdb.mdb: a message a flow answered is in the
// file, handled, by the time the terminal shows it handled, and the export writes it; mdb.mdb
// keeps its three tables and nothing else.
TEST(HeadlessTest, RunKeepsItsEventsInTheHistoryFile) {
    HeadlessWorld world("[marketing]\nAutoReply=true\n");
    world.SeedStore({{"消息类型", "🌼", "发送消息", "花已收到"}}, {});
    world.Run();
    world.SignIn();
    world.service->QueueFriendText(std::string(sim::sample::kFriendLin),
                                   "送你<span class=\"emoji emoji1f33c\"></span>");
    ASSERT_TRUE(world.OutputHas("\t林小雨🌼\t收到消息\t送你🌼\t发送消息\t花已收到\t已处理\n"));

    const auto records = marketing::ReadHistoryFile(world.dir.Path() / marketing::kHistoryFileName);
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 1u);
    const views::HistoryLine line = views::LineOf(records->front());
    EXPECT_EQ(line, (views::HistoryLine{line.timeMs, "收到消息", "林小雨🌼", "送你🌼", "发送消息",
                                        "花已收到", "已处理"}));
    const auto csv = world.dir.Path() / "export.csv";
    std::promise<bool> exported;
    world.program->ExportHistoryCsv(csv, [&](bool written) { exported.set_value(written); });
    ASSERT_TRUE(exported.get_future().get());
    std::ifstream in(csv, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("\"林小雨🌼\",\"送你🌼\""), std::string::npos) << text;
    world.Stop();

    marketing::SqliteDb mdb;
    ASSERT_TRUE(mdb.Open(world.dir.Path() / marketing::kStoreFileName,
                         marketing::SqliteDb::Mode::ExistingOnly));
    marketing::SqliteStatement tables(
        mdb,
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'"
        " ORDER BY name");
    std::vector<std::string> names;
    while (tables.Step() == marketing::SqliteStatement::StepResult::Row)
        names.push_back(tables.ColumnText(0));
    EXPECT_EQ(names, (std::vector<std::string>{"好友群发", "流程", "群群发", "退订名单"}));
}

TEST(HeadlessTest, StopBeforeAnyLoginEndsPromptly) {
    HeadlessWorld world;
    world.Run();
    // The login poll is held open by the service while nobody scans.
    ASSERT_TRUE(Eventually([&] { return !world.service->RequestsTo("login").empty(); }));
    world.Stop();
    EXPECT_TRUE(world.ended);
    EXPECT_TRUE(Contains(world.Output(), world.QrLine(world.service->CurrentUuid())));
}

// A CA file that cannot be read is said in the prompt box (trusting less than configured must not
// go unnoticed); the program still comes up.
TEST(HeadlessTest, UnreadableCaFileIsReported) {
    HeadlessWorld world("[network]\nCaFile=/nonexistent/ca.pem\n");
    world.Run();
    EXPECT_TRUE(world.OutputHas("证书文件无法读取：/nonexistent/ca.pem，只使用系统证书\n"));
    EXPECT_TRUE(world.OutputHas("请先扫描上面的二维码登录您的微信\n"));
    world.Stop();
    EXPECT_TRUE(world.ended);
}

// The [marketing] section reaches the window state and, once the login is complete, the targets,
// the broadcast box and the start button; the engine and the broadcast then work with them.
TEST(HeadlessTest, MarketingSettingsAreAppliedOnceTheLoginIsComplete) {
    HeadlessWorld world(
        "[marketing]\n"
        "AutoReply=true\n"
        "Greeting=欢迎光临\n"
        "GroupBroadcast=true\n"
        "GroupCycles=1\n"
        "GroupInterval=60\n"
        "GroupTargets=周末爬山群\n"
        "FriendTargets=Tom Lee, 没有这个人\n");
    world.SeedStore({{"消息类型", "价格|多少钱", "发送消息", "九块九包邮"}},
                    {{domain::BroadcastList::Group, "周末见"}});
    world.Run();
    const views::WindowState& window = *world.window;
    // Before any login the settings are in the controls, and nothing is started.
    ASSERT_TRUE(world.OutputHas("qr\t"));
    EXPECT_EQ(window.greeting.Get(), "欢迎光临");
    EXPECT_EQ(window.groupInterval.Get(), "60");
    EXPECT_FALSE(window.groupBroadcastOn.Get());
    EXPECT_TRUE(window.startButtonEnabled.Get());

    world.SignIn();
    EXPECT_TRUE(world.OutputHas("开始运行！\n"));
    EXPECT_TRUE(world.OutputHas("target not found (friend): 没有这个人\n"));
    const auto tom = window.model.friends.IndexOf(sim::sample::kFriendTom);
    ASSERT_TRUE(tom.has_value());
    EXPECT_TRUE(window.model.friends.IsTicked(*tom));

    // The group broadcast sends its one content to the one ticked group, once.
    const std::string hiking(sim::sample::kGroupHiking);
    ASSERT_TRUE(world.service->WaitFor(
        [&] {
            for (const sim::SentText& sent : world.service->SentTexts())
                if (sent.to == hiking && sent.content == "周末见") return true;
            return false;
        },
        20s));

    // The engine answers a friend's question by the flow, and accepts a friend with the
    // configured greeting.
    const std::string tomName(sim::sample::kFriendTom);
    world.service->QueueFriendText(tomName, "这个多少钱？");
    const std::string asker = world.service->QueueFriendRequest();
    auto sentTo = [&](const std::string& to, const std::string& content) {
        return world.service->WaitFor(
            [&] {
                for (const sim::SentText& sent : world.service->SentTexts())
                    if (sent.to == to && sent.content == content) return true;
                return false;
            },
            20s);
    };
    EXPECT_TRUE(sentTo(tomName, "九块九包邮"));
    EXPECT_TRUE(sentTo(asker, "欢迎光临"));
    // The answered row is printed again with its new status.
    EXPECT_TRUE(world.OutputHas("\t收到消息\t这个多少钱？\t发送消息\t九块九包邮\t已处理\n"));

    for (const sim::SentText& sent : world.service->SentTexts())
        EXPECT_NE(sent.to, std::string(sim::sample::kGroupBooks))
            << "an unticked group got " << sent.content;
}

// After each send the broadcast's standing is printed for scripts: round, rounds, targets
// dealt with of those ticked, and the seconds of the interval still to wait.
TEST(HeadlessTest, EachBroadcastSendPrintsAProgressLine) {
    HeadlessWorld world(
        "[marketing]\n"
        "FriendBroadcast=true\n"
        "FriendCycles=1\n"
        "FriendInterval=90\n"
        "FriendTargets=Tom Lee, 王　芳\n");
    world.SeedStore({}, {{domain::BroadcastList::Friend, "新品到店"}});
    world.Run();
    world.SignIn();
    EXPECT_TRUE(world.OutputHas("progress\tfriend\t1\t1\t1\t2\t90\n"));
    EXPECT_TRUE(world.OutputHas("progress\tfriend\t1\t1\t2\t2\t90\n"));
    ASSERT_TRUE(world.OutputHas("好友群发已经完成！\n"));
    // One line per send, and none for the phases around them.
    const std::string out = world.Output();
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = out.find("progress\t", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 2u) << out;
}

}  // namespace
}  // namespace wxp::program
