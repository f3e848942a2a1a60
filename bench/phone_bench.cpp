// The demo's phone window with a line of ten thousand emoji in its list: a click anywhere, with
// a line added to the phone meanwhile (its timer adds what the program sent), must repaint both
// windows well within a frame's patience (the goal: 100 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "gui/main_window_layout.h"
#include "gui/phone_window.h"
#include "sim/service.h"

namespace {

void Click(QWidget& in, const char* name) {
    if (auto* button = in.findChild<QPushButton*>(QString::fromUtf8(name))) button->click();
}

// range(0): 0, the long line is in the list and each click adds a short one; 1, each click adds
// another long line, typed into the text box and sent; 2, only typed and taken out again.
void BM_ClickWithTenThousandEmojiLine(benchmark::State& bench) {
    wxp::sim::Service service;
    wxp::gui::PhoneWindow phone(service);
    phone.show();
    QWidget main;
    auto* button = new QPushButton(QStringLiteral("开始自动营销"), &main);
    (new QVBoxLayout(&main))->addWidget(button);
    main.resize(750, 609);
    main.show();

    QString flowers;
    for (int i = 0; i < 10'000; ++i) flowers += QStringLiteral("🌼");
    auto* text = phone.findChild<QLineEdit*>(QString::fromUtf8(wxp::gui::PhoneWindow::kText));
    const auto sendLong = [&] {
        text->setText(flowers);
        Click(phone, wxp::gui::PhoneWindow::kSendText);
        text->setText(QStringLiteral("你好"));
    };
    sendLong();
    for (int i = 0; i < 50; ++i) Click(phone, wxp::gui::PhoneWindow::kRedPacket);
    QApplication::processEvents();

    for (auto _ : bench) {
        button->click();
        if (bench.range(0) == 1) {
            sendLong();
        } else if (bench.range(0) == 2) {
            // The typing alone, for comparison: the text box lays out what it holds.
            text->setText(flowers);
            text->setText(QStringLiteral("你好"));
        } else
            Click(phone, wxp::gui::PhoneWindow::kRedPacket);
        QApplication::processEvents();
        benchmark::DoNotOptimize(phone.grab());
        benchmark::DoNotOptimize(main.grab());
    }
}
BENCHMARK(BM_ClickWithTenThousandEmojiLine)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    wxp::gui::SetApplicationFace();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
