#pragma once

#include <QFont>
#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace wxp::gui {

class TabControl;

// The main window's controls, created with absolute geometry; each widget's object name is its
// layout name. The five hidden counter boxes are not widgets: they are state only.
struct MainWindowControls {
    QLabel* picture = nullptr;       // 图片框1
    QLabel* accountLabel = nullptr;  // 微信账户标签
    QPushButton* startButton = nullptr;
    QPushButton* stopButton = nullptr;
    QPlainTextEdit* promptBox = nullptr;
    TabControl* tabs = nullptr;

    // "自动回复设置"
    QCheckBox* autoAccept = nullptr;
    QLineEdit* greeting = nullptr;
    QTableView* flowList = nullptr;
    QPushButton* deleteFlow = nullptr;
    QPushButton* deleteAllFlows = nullptr;
    QPushButton* addFlow = nullptr;
    QLineEdit* flowHint = nullptr;
    // The selected flow one place up or down: the order in which flows are tried.
    QPushButton* moveFlowUp = nullptr;    // a_上移按钮
    QPushButton* moveFlowDown = nullptr;  // a_下移按钮

    // "群发群设置" and "群发好友设置" share their shape.
    struct BroadcastPage {
        QTableView* targets = nullptr;
        QCheckBox* enabled = nullptr;
        QCheckBox* autoRemark = nullptr;
        QComboBox* interval = nullptr;
        QLineEdit* rounds = nullptr;
        QPushButton* tickAll = nullptr;
        QPushButton* invert = nullptr;
        QTableView* contents = nullptr;
        QPushButton* addContent = nullptr;
        QPushButton* deleteContent = nullptr;
        QPushButton* pacing = nullptr;    // "发送节奏…"
        QPushButton* schedule = nullptr;  // "定时…", under "发送节奏…"
    };
    BroadcastPage group;
    BroadcastPage friends;

    // "收到消息日志"
    QTableView* eventLog = nullptr;

    // Beyond the layout: each broadcast page's progress line, and the fifth page "运行统计"
    // (empty here; the window fills it).
    QLabel* groupProgress = nullptr;   // b_进度标签
    QLabel* friendProgress = nullptr;  // c_进度标签
    QWidget* statisticsPage = nullptr;

    // Beyond the layout: what runs now, in one line under the prompt box.
    QLabel* statusLine = nullptr;  // 状态栏

    // Beyond the layout: "已退订 N 人" under the friend page's "定时…"; it opens the list.
    QPushButton* friendOptOuts = nullptr;  // c_退订人数按钮
};

// The main window's client size as laid out: its size when it opens, and its smallest.
inline constexpr int kMainWindowWidth = 750;
inline constexpr int kMainWindowHeight = 609;

// `font` with the colour emoji face after its own families: a character the text face lacks is
// then looked for there first, so every emoji is drawn in colour instead of by whichever
// installed face happens to have a monochrome outline of it. The face the font resolves to
// comes first, so that the emoji face never draws digits, blanks or letters.
QFont WithColourEmoji(QFont font);
inline constexpr char kColourEmojiFamily[] = "Noto Color Emoji";

// The application's face, which every window without one of its own (the dialogs, the phone)
// draws with: the desktop's face, then colour emoji.
void SetApplicationFace();

// The window's face: the CJK face its places were drawn for, at 12 pixels, then colour emoji.
QFont WindowFace();

// Creates every control of the main window as children of `window` and returns them.
MainWindowControls BuildMainWindowLayout(QWidget* window);

// Makes a table view look and behave as a report list: whole-row single selection, no cell
// editing, fixed row heights.
void ConfigureReportList(QTableView* view);

// Text of a caption written with Windows line breaks, as Qt shows it.
QString CaptionText(const char* utf8);

}  // namespace wxp::gui
