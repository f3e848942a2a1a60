// Every window and dialog on a 1024 x 768 screen (the offscreen platform told so by this test's
// environment), drawn with the application's faces as the program sets them: each fits the
// screen with its buttons in reach, and digits and blanks are drawn by a text face, never by
// the colour emoji face's keycap glyphs, which made dialogs wider than any screen.
#include "gui/screen_fit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QGlyphRun>
#include <QLabel>
#include <QMessageBox>
#include <QRawFont>
#include <QScreen>
#include <QTextLayout>
#include <memory>

#include "gui/content_editor.h"
#include "gui/dialogs.h"
#include "gui/flow_editor.h"
#include "gui/main_window.h"
#include "gui/main_window_layout.h"
#include "gui/opt_out_dialog.h"
#include "gui/pacing_dialog.h"
#include "gui/schedule_dialog.h"
#include "gui_test_support.h"
#include "marketing/opt_out.h"

namespace wxp::gui {
namespace {

using testing::App;

const QString kEmojiFace = QString::fromUtf8(kColourEmojiFamily);

// The faces that draw `text` in `font`, one per run.
QStringList FacesDrawing(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun& run : layout.glyphRuns()) faces << run.rawFont().familyName();
    return faces;
}

class ScreenFitTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        QApplication& app = App();
        SetApplicationFace();
        KeepWindowsOnScreen(app);
    }

    QRect Screen() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // `window` shown, then checked: on the screen, every button in reach, every control's digits
    // in a text face; returns its width.
    int Check(QWidget* window, const char* what) {
        SCOPED_TRACE(what);
        window->show();
        QApplication::processEvents();
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(Screen().contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(window) || button->window() != window) continue;
            const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(Screen().contains(at)) << button->text().toStdString();
        }
        QList<QWidget*> controls = window->findChildren<QWidget*>();
        controls << window;
        for (QWidget* control : controls) {
            const QStringList faces =
                FacesDrawing(QStringLiteral("09:30 1548 字节 99 元"), control->font());
            EXPECT_FALSE(faces.contains(kEmojiFace))
                << control->metaObject()->className() << " " << faces.join(",").toStdString();
        }
        // Emoji still come in colour.
        EXPECT_TRUE(FacesDrawing(QStringLiteral("林小雨🌼"), window->font()).contains(kEmojiFace));
        return frame.width();
    }

    domain::Model model;
    views::WindowState state{model};
    testing::RecordingActions store;
    testing::ScriptedDialogs dialogs;
};

TEST_F(ScreenFitTest, TheScreenIsTheOneThisTestAsksFor) {
    App();
    EXPECT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1024, 768));
}

TEST_F(ScreenFitTest, TheMainWindowAndEveryDialogFitWithTheirDigitsInATextFace) {
    MainWindow window(state, store, dialogs, MainWindowHooks{},
                      MainWindowOptions{QStringLiteral("助手"), false});
    Check(&window, "main window");
    window.showMaximized();
    QApplication::processEvents();
    EXPECT_EQ(window.frameGeometry(), Screen()) << "maximized";
    window.showNormal();

    // The dialogs' widths as measured with the emoji face left out; 2,572 px with it first.
    ScheduleDialog schedule(std::nullopt, std::nullopt, &window);
    EXPECT_LT(Check(&schedule, "定时"), 600);
    PacingDialog pacing(marketing::PacingSettings{}, &window);
    EXPECT_LT(Check(&pacing, "发送节奏"), 500);

    marketing::OptOutList optOuts;
    OptOutWatch watch(optOuts);
    OptOutDialog optOut(watch, dialogs, &window);
    Check(&optOut, "退订名单");

    FlowEditor flow(std::nullopt, state.model.groups, store, dialogs, &window);
    Check(&flow, "flow editor");
    ContentEditor content(domain::BroadcastList::Group, store, dialogs, &window);
    Check(&content, "content editor");

    const std::unique_ptr<QMessageBox> question =
        MakeQuestionBox(&window, QStringLiteral("确定要删除这 12 条吗？"));
    Check(question.get(), "question");
    const std::unique_ptr<QFileDialog> open =
        MakeOpenFileDialog(&window, QString::fromUtf8(kPictureFileFilter));
    Check(open.get(), "open file");
    const std::unique_ptr<QFileDialog> save =
        MakeSaveFileDialog(&window, QString::fromUtf8(kCsvFileFilter), QStringLiteral("csv"),
                           QStringLiteral("历史记录-2024-12-05.csv"));
    Check(save.get(), "save file");
}

// A window larger than the screen, or partly off it, is shrunk and moved the least.
TEST(FitOnScreenTest, ShrinksAndMovesTheLeastThatPutsTheWindowOnTheScreen) {
    const QRect screen(0, 0, 1024, 740);
    struct Case {
        const char* what;
        QRect frame;
        QRect expected;
    };
    const Case cases[] = {
        {"on the screen: unchanged", {50, 50, 760, 640}, {50, 50, 760, 640}},
        {"too wide", {-100, 20, 2572, 300}, {0, 20, 1024, 300}},
        {"past the bottom right", {600, 500, 500, 400}, {524, 340, 500, 400}},
        {"title bar above the top", {10, -30, 300, 200}, {10, 0, 300, 200}},
        {"second screen", {1100, 10, 300, 200}, {724, 10, 300, 200}},
    };
    for (const Case& c : cases) EXPECT_EQ(FitOnScreen(c.frame, screen), c.expected) << c.what;
}

}  // namespace
}  // namespace wxp::gui
