// wxpilot-screenshot: renders the main window after a demo login, with the lists filled, a few
// answered events and a group broadcast waiting between two sends, into one PNG holding its
// five tab pages. Run under QT_QPA_PLATFORM=offscreen (scripts/screenshot.sh does).

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>

#include "gui/desktop_app.h"
#include "gui/main_window.h"
#include "gui/main_window_layout.h"
#include "gui/phone_window.h"
#include "gui/statistics_page.h"
#include "gui/tab_control.h"
#include "program/demo.h"
#include "sim/account.h"
#include "sim/service.h"
#include "support/test_clocks.h"
#include "views/event_log_row.h"
#include "views/inbox_text.h"

namespace {

using namespace std::chrono_literals;

bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 30s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents();
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Waits pass at once in virtual time, except the broadcast's interval, which holds until the
// program stops: the picture shows the broadcast waiting for its next send.
class ScreenshotClock final : public wxp::Clock {
  public:
    explicit ScreenshotClock(std::chrono::milliseconds held) : held_(held) {}

    std::chrono::system_clock::time_point Now() override { return passing_.Now(); }
    bool SleepFor(std::chrono::milliseconds duration, std::stop_token stop) override {
        if (duration != held_) return passing_.SleepFor(duration, stop);
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock lock(mutex);
        stopped.wait(lock, stop, [] { return false; });
        return false;
    }

  private:
    // A morning hour, so that the day's chart has its bars where a day has them.
    wxp::test::InstantClock passing_{wxp::test::kTestClockStart + std::chrono::hours(10), 1ms};
    const std::chrono::milliseconds held_;
};

int Fail(const char* what) {
    std::cerr << "wxpilot-screenshot: " << what << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: wxpilot-screenshot OUTPUT.png\n";
        return 2;
    }
    QApplication application(argc, argv);
    wxp::gui::SetApplicationFace();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "wxpilot-screenshot";
    std::filesystem::remove_all(dir);

    wxp::program::Demo demo(dir, 2s);
    if (!demo.Prepare().empty()) return Fail("the demo could not start");
    // Waits return at once: the picture does not need the real pauses.
    ScreenshotClock clock(60s);
    wxp::gui::DesktopOptions options;
    options.trayAvailable = false;
    // Intervals exactly as set, so that the broadcast's interval is the one the clock holds.
    wxp::program::Config config;
    config.pacing.jitterPercent = 0;
    auto app = std::make_unique<wxp::gui::DesktopApp>(demo.Setup(config), options, clock);
    wxp::program::Program& program = app->Program();
    wxp::sim::Service& service = demo.Service();
    app->Window().show();
    program.Start();

    if (!PumpUntil([&] { return !service.CurrentUuid().empty(); })) return Fail("no QR code");
    service.Scan();
    service.Confirm();
    if (!PumpUntil([&] { return service.SignedIn() && !program.Session().LoginInProgress; }))
        return Fail("no login");

    wxp::views::WindowState& window = app->State();
    for (std::size_t row : {0u, 2u, 3u}) window.model.groups.SetTicked(row, true);
    for (std::size_t row = 0; row < 6; ++row) window.model.friends.SetTicked(row, row % 3 != 1);
    program.StartAutoReply();

    namespace sample = wxp::sim::sample;
    wxp::sim::FriendRequest request;
    request.nickName = "新客户 小李";
    request.greeting = "我是从朋友圈看到的";
    service.QueueFriendRequest(request);
    service.QueueFriendText(std::string(sample::kFriendLin),
                            std::string(wxp::program::kDemoPriceQuestion));
    service.QueueFriendImage(std::string(sample::kFriendTom));
    service.QueueFriendText(std::string(sample::kFriendTom),
                            std::string(wxp::program::kDemoPictureQuestion));
    service.QueueRedPacket(std::string(sample::kFriendZhou));
    const bool handled = PumpUntil([&] {
        std::size_t done = 0;
        for (std::size_t i = 0; i < window.eventLog.RowCount(); ++i)
            if (wxp::views::EventLogRow::FromCells(window.eventLog.Row(i)).status ==
                wxp::views::kHandledStatusText)
                ++done;
        return done >= 5;
    });
    if (!handled) return Fail("the events were not answered");

    // The group broadcast sends to the first of its three groups and waits for its interval.
    window.groupInterval.Set("60");
    window.groupCycles.Set("3");
    window.groupBroadcastOn.Set(true);
    program.SetGroupBroadcast(true);
    wxp::gui::MainWindow& main = app->Window();
    auto* progress = main.findChild<QLabel*>(QStringLiteral("b_进度标签"));
    if (progress == nullptr ||
        !PumpUntil([&] { return progress->text().contains(QStringLiteral("下一条")); }))
        return Fail("the group broadcast did not send");
    program.History().Flush();

    // The five pages, two by two, and where the phone's window opens on a 1280 x 800 screen.
    main.FlushPending();
    QApplication::processEvents();
    wxp::gui::PhoneWindow phone(service);
    phone.Refresh();
    phone.resize(phone.size().expandedTo(phone.minimumSizeHint()));
    wxp::gui::TabControl* tabs = main.Controls().tabs;
    const QSize size = main.size();
    QImage sheet(size.width() * 2, size.height() * 3, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    {
        const QRect screen(0, 0, 1280, 800);
        const QRect mainFrame(QPoint(50, 50), size);
        const wxp::gui::SideBySide placed = wxp::gui::PlaceSideBySide(
            screen, mainFrame, phone.size(), phone.minimumSizeHint().width());
        phone.resize(placed.phone.size());
        const QPoint phoneAt = placed.phone.topLeft();
        const QRect cell(size.width(), size.height() * 2, size.width(), size.height());
        const qreal scale = qreal(cell.width() - 8) / screen.width();
        painter.save();
        painter.translate(cell.left() + 4, cell.top() + 24);
        painter.scale(scale, scale);
        painter.fillRect(screen, QColor(0x3a, 0x4a, 0x5a));
        painter.drawPixmap(placed.main, main.grab());
        painter.drawPixmap(phoneAt, phone.grab());
        painter.restore();
        painter.setFont(wxp::gui::WindowFace());
        painter.drawText(cell.adjusted(6, 4, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                         QStringLiteral("1280 × 800 屏幕：模拟手机窗口的位置"));
    }
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        QApplication::processEvents();
        // The statistics page reads the history when shown; the picture waits for its counts.
        if (!PumpUntil([&] { return !main.Statistics().Reading(); }))
            return Fail("the statistics were not read");
        // The charts lay themselves out again on the next turns of the event loop.
        for (int turn = 0; turn < 3; ++turn) QApplication::processEvents();
        painter.drawPixmap((page % 2) * size.width(), (page / 2) * size.height(), main.grab());
    }
    painter.end();
    tabs->setCurrentIndex(0);

    const bool saved = sheet.save(QString::fromLocal8Bit(argv[1]), "PNG");
    if (!app->Shutdown()) std::_Exit(saved ? 0 : 1);
    app.reset();
    return saved ? 0 : Fail("cannot write the picture");
}
