#include "program/headless_printer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "domain/contacts.h"
#include "headless_world.h"
#include "program/marketing_settings.h"
#include "program/qr_terminal.h"
#include "views/window_state.h"

namespace wxp::program {
namespace {

const std::string kJpeg = "\xFF\xD8\xFF\xE0 jpeg body";
const std::string kPng = "\x89PNG\r\n\x1A\n png body";

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

struct PrinterWorld {
    testing::TempDir dir;
    std::string uuid;
    std::ostringstream out;
    domain::Model model;
    HeadlessPrinter printer{model, out, [this] { return uuid; }, "qr.example:8443", dir.Path()};
};

// The terminal shows the model, not a window: notices become their prompt lines, each whole and
// without carriage returns.
TEST(HeadlessPrinterTest, NoticesArePrintedAsTheirPromptLines) {
    PrinterWorld w;
    w.model.notices.Publish(domain::notice::GroupAdded{"家人群"});
    w.model.notices.Publish(domain::notice::ContactsLoaded{3, 2});
    EXPECT_EQ(w.out.str(), "新增群：家人群\n加载完成！共计：3个好友，2个群\n");
}

// An entry is printed when it arrives and when it is handled, as the event log shows it, under
// the row it has there; nothing else in the model prints a row.
TEST(HeadlessPrinterTest, EventRowsOnArrivalAndWhenHandledOnly) {
    PrinterWorld w;
    w.model.inbox.Append({domain::ReceivedEvent{.kind = domain::EventKind::Text,
                                                .sender = "@secretuser",
                                                .name = "小明",
                                                .content = "a\tb\\c\r\nd",
                                                .msgId = "1"}});
    domain::InboxEntry entry = *w.model.inbox.Take({}, [] { return domain::TakeGate::Take; });
    entry.action = domain::AnswerAction::Reply;
    w.model.inbox.Update(entry);
    entry.detail = domain::AnswerDetail::Sent;
    entry.detailValue = "好的";
    w.model.inbox.Finish(entry);
    w.model.groups.Add(domain::Contact{.userName = "@@g", .name = "群"});
    EXPECT_EQ(w.out.str(),
              "event\t0\t小明\t收到消息\ta\\tb\\\\c\\r\\nd\t\t\t未处理\n"
              "event\t0\t小明\t收到消息\ta\\tb\\\\c\\r\\nd\t发送消息\t好的\t已处理\n");
}

// Whatever bytes a cell or prompt line holds, the terminal gets valid UTF-8 and no raw NUL: in an
// event line a NUL is escaped like the other control characters, in a prompt line it is shown.
TEST(HeadlessPrinterTest, NulsAndBrokenBytesNeverReachTheTerminalRaw) {
    using namespace std::string_literals;
    const std::string fffd = "\uFFFD";
    struct Case {
        const char* name;
        std::string cell, escaped;
    };
    const Case cases[] = {
        {"NUL in the middle", "前\0后"s, "前\\0后"},
        {"NUL at both ends", "\0x\0"s, "\\0x\\0"},
        {"backslash then zero stays apart from NUL", "\\0\0"s, "\\\\0\\0"},
        {"stray and truncated bytes", "a\xFF\xFE字\xE4\xB8"s, "a" + fffd + fffd + "字" + fffd},
        {"broken byte next to a tab", "\x80\t"s, fffd + "\\t"},
        {"ESC, BEL and the other C0 controls", "\x1b]0;t\x07\x01\x1f\v\f\b"s,
         "\\x1b]0;t\\x07\\x01\\x1f\\x0b\\x0c\\x08"},
        {"DEL and C1 controls", "a\x7f\u0080\u0085\u009bb"s, "a\\x7f\\u0080\\u0085\\u009bb"},
        {"the first code points past the controls stay", "\u00a0\u00ff~"s, "\u00a0\u00ff~"},
        {"a backslash x typed by the sender stays apart", "\\x1b"s, "\\\\x1b"},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeCell(c.cell), c.escaped) << c.name;

    PrinterWorld w;
    w.model.notices.Publish(domain::notice::GroupAdded{"家\0人\xFF群"s});
    EXPECT_EQ(w.out.str(), "新增群：家\u2400人" + fffd + "群\n");
    // Prompt lines and the front end's own notes carry names too: their controls are escaped,
    // tabs and backslashes stay as they are.
    w.model.notices.Publish(domain::notice::GroupAdded{"好友\x1b[2J\u009b\t\\群\x07"s});
    w.printer.PrintLine("target not found (friend): a\x1b]0;x\x07\nevent\t0");
    EXPECT_EQ(w.out.str(), "新增群：家\u2400人" + fffd + "群\n" +
                               "新增群：好友\\x1b[2J\\u009b\t\\群\\x07\n"
                               "target not found (friend): a\\x1b]0;x\\x07\\x0aevent\t0\n");
}

// A picture under a uuid not seen before is a new QR code: drawn and saved by its kind. The
// avatar and head image that follow under the same uuid are not.
TEST(HeadlessPrinterTest, NewQrCodeDrawnAndSavedOncePerLogin) {
    PrinterWorld w;
    w.uuid = "first==";
    w.model.account.SetPicture(kJpeg);
    w.model.account.SetPicture(kPng);  // the phone owner's avatar
    EXPECT_EQ(Count(w.out.str(), "qr\t"), 1u);
    EXPECT_EQ(Count(w.out.str(), "qr\thttps://qr.example:8443/l/first==\n"), 1u);
    EXPECT_TRUE(std::filesystem::exists(w.dir.Path() / "qr.jpg"));

    w.uuid = "second==";
    w.model.account.SetPicture(kPng);
    EXPECT_EQ(Count(w.out.str(), "qr\thttps://qr.example:8443/l/second==\n"), 1u);
    EXPECT_FALSE(std::filesystem::exists(w.dir.Path() / "qr.jpg")) << "stale code left behind";
    std::ifstream saved(w.dir.Path() / "qr.png", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), kPng);

    // No image at all (the fetch failed): the code is still drawn, nothing is saved.
    w.uuid = "third==";
    w.model.account.SetPicture("");
    EXPECT_EQ(Count(w.out.str(), "qr\thttps://qr.example:8443/l/third==\n"), 1u);
    EXPECT_EQ(Count(w.out.str(), "qr-image\t"), 2u);
}

TEST(HeadlessPrinterTest, QrImageKindByMagicBytes) {
    EXPECT_EQ(QrImageFileName(kJpeg), "qr.jpg");
    EXPECT_EQ(QrImageFileName(kPng), "qr.png");
    for (const std::string& other : {std::string(), std::string("GIF89a"), std::string("\xFF\xD8")})
        EXPECT_EQ(QrImageFileName(other), "") << other;
}

TEST(MarketingSettingsTest, TickTargetsByNameOrAll) {
    domain::Model windowModel;
    views::WindowState window{windowModel};
    for (const char* name : {"甲", "乙", "丙"})
        window.model.friends.Add(
            domain::Contact{.userName = std::string("@") + name, .name = name});

    BroadcastSettings some;
    some.targets = {"丙", "丁", "甲"};
    EXPECT_EQ(TickTargets(some, window.model.friends), std::vector<std::string>{"丁"});
    EXPECT_EQ(window.model.friends.TickedIndices(), (std::vector<std::size_t>{0, 2}));

    BroadcastSettings all;
    all.targets = {"*"};
    EXPECT_TRUE(TickTargets(all, window.model.friends).empty());
    EXPECT_EQ(window.model.friends.TickedIndices().size(), 3u);
}

}  // namespace
}  // namespace wxp::program
