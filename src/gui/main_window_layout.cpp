#include "gui/main_window_layout.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <string>

#include "gui/stretch.h"
#include "gui/tab_control.h"

namespace wxp::gui {

QString CaptionText(const char* utf8) {
    QString text = QString::fromUtf8(utf8);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

namespace {

template <class W>
W* Place(W* widget, const char* name, int x, int y, int w, int h) {
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

int PixelSize(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

constexpr int kSmallestCaptionPixels = 9;

// A wrapped caption whose lines run past its label's bottom gets a smaller face.
void ShrinkToFit(QLabel* label) {
    QFont font = label->font();
    for (int pixels = PixelSize(font); pixels >= kSmallestCaptionPixels; --pixels) {
        font.setPixelSize(pixels);
        const QRect needed = QFontMetrics(font).boundingRect(
            QRect(0, 0, label->width(), 10000), Qt::AlignLeft | Qt::TextWordWrap, label->text());
        if (needed.height() <= label->height()) break;
    }
    label->setFont(font);
}

// A caption with a run of blanks where a box sits ("每多长时间发送一次：          秒"). The
// blanks were measured in a face whose blank is far wider than a CJK face's, so the text after
// them would end up under the box: it is drawn right after the box instead. The caption itself
// (text()) is unchanged.
class CaptionAroundBox final : public QLabel {
  public:
    using QLabel::QLabel;

    void PlaceAround(const QWidget& box) {
        const QString caption = text();
        const qsizetype gapStart = caption.indexOf(QLatin1Char(' '));
        if (gapStart < 0) return;
        qsizetype gapEnd = gapStart;
        while (gapEnd < caption.size() && caption[gapEnd] == QLatin1Char(' ')) ++gapEnd;
        before_ = caption.left(gapStart);
        after_ = caption.mid(gapEnd);
        afterX_ = box.x() + box.width() - x() + 3;
        // A smaller face when the rest would run past the label's end.
        QFont face = font();
        for (int pixels = PixelSize(face); pixels > kSmallestCaptionPixels; --pixels) {
            if (afterX_ + QFontMetrics(face).horizontalAdvance(after_) <= width()) break;
            face.setPixelSize(pixels - 1);
        }
        setFont(face);
        update();
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        if (afterX_ < 0) return QLabel::paintEvent(event);
        QPainter painter(this);
        const Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
        style()->drawItemText(&painter, rect(), align, palette(), isEnabled(), before_,
                              foregroundRole());
        style()->drawItemText(&painter, rect().adjusted(afterX_, 0, 0, 0), align, palette(),
                              isEnabled(), after_, foregroundRole());
    }

  private:
    QString before_;
    QString after_;
    int afterX_ = -1;
};

QLabel* Label(QWidget* parent, const char* name, int x, int y, int w, int h, const char* caption) {
    auto* label = Place(new QLabel(CaptionText(caption), parent), name, x, y, w, h);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(label->text().contains(QLatin1Char('\n')));
    return label;
}

// A label whose caption leaves blanks for a box placed over it (see FitCaptions).
QLabel* LabelAroundBox(QWidget* parent, const char* name, int x, int y, int w, int h,
                       const char* caption) {
    auto* label = Place(new CaptionAroundBox(CaptionText(caption), parent), name, x, y, w, h);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QPushButton* Button(QWidget* parent, const char* name, int x, int y, int w, int h,
                    const char* caption) {
    return Place(new QPushButton(CaptionText(caption), parent), name, x, y, w, h);
}

QCheckBox* CheckBox(QWidget* parent, const char* name, int x, int y, int w, int h,
                    const char* caption, bool ticked) {
    auto* box = Place(new QCheckBox(CaptionText(caption), parent), name, x, y, w, h);
    box->setChecked(ticked);
    return box;
}

QLineEdit* Edit(QWidget* parent, const char* name, int x, int y, int w, int h, const char* text) {
    return Place(new QLineEdit(QString::fromUtf8(text), parent), name, x, y, w, h);
}

QGroupBox* Group(QWidget* parent, const char* name, int x, int y, int w, int h,
                 const char* caption) {
    return Place(new QGroupBox(CaptionText(caption), parent), name, x, y, w, h);
}

QComboBox* IntervalCombo(QWidget* parent, const char* name, int x, int y) {
    auto* combo = Place(new QComboBox(parent), name, x, y, 50, 20);
    // Editable: the broadcasts take whatever whole number the box holds, not only the items.
    combo->setEditable(true);
    combo->addItems(
        {QStringLiteral("30"), QStringLiteral("60"), QStringLiteral("180"), QStringLiteral("360")});
    combo->setEditText(QStringLiteral("30"));
    // Exactly what was typed: the completer would make "3" an item's "30" (and "1" "180").
    combo->setCompleter(nullptr);
    return combo;
}

QTableView* ReportList(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* view = Place(new QTableView(parent), name, x, y, w, h);
    ConfigureReportList(view);
    return view;
}

void BuildAutoReplyPage(QWidget* page, MainWindowControls& c) {
    c.autoAccept = CheckBox(page, "a_同意加好友选择框", 15, 25, 153, 32, "自动同意添加好友", true);
    Label(page, "标签23", 148, 32, 328, 16, "勾选后，有人添加好友会自动确认");
    auto* step1 = Group(page, "分组框4", 16, 57, 500, 89, "第一步：同意添加好友后向他发送信息");
    c.greeting = Edit(step1, "a_发送消息编辑框", 12, 21, 464, 44, "你好！");
    Label(step1, "标签1", 16, 72, 456, 15,
          "说明：自动同意添加好友成功后，主动向发送的信息，留空的话表示不发送");
    auto* step2 = Group(page, "分组框3", 16, 152, 500, 144, "第二步：营销流程");
    c.flowList = ReportList(step2, "a_流程超级列表框", 2, 18, 495, 120);
    c.deleteFlow = Button(page, "a_删除操作按钮", 241, 299, 70, 35, "删除");
    c.deleteAllFlows = Button(page, "a_全部删除按钮", 313, 299, 70, 35, "全部删除");
    c.addFlow = Button(page, "a_添加新操作按钮", 385, 299, 130, 35, "添加/修改营销流程");
    c.flowHint = Edit(page, "编辑框6", 16, 303, 128, 27, "双击可弹出修改框");
    c.moveFlowUp = Button(page, "a_上移按钮", 146, 299, 46, 35, "上移");
    c.moveFlowDown = Button(page, "a_下移按钮", 194, 299, 46, 35, "下移");
    for (QPushButton* move : {c.moveFlowUp, c.moveFlowDown})
        move->setToolTip(QStringLiteral("流程按列表的顺序匹配，上面的先回复"));
    Label(page, "标签9", 16, 343, 496, 77,
          "自动营销说明：\r\n1、自动同意添加好友，并且主动发送欢迎信息\r\n"
          "2、收到好友消息（好友红包）判断回复他信息或是拉他进群\r\n"
          "3、可以根据关键字来判断回复内容！或是“拉他进群”\r\n"
          "4、添加营销流程：不选择任何内容，点击“添加/修改营销流程”\r\n"
          "5、修改营销流程：选择要修改的内容，点击“添加/修改营销流程”");
}

void BuildGroupPage(QWidget* page, MainWindowControls::BroadcastPage& p) {
    auto* groups = Group(page, "分组框2", 8, 29, 260, 267, "我的群聊");
    p.targets = ReportList(groups, "群超级列表框", 5, 18, 250, 246);
    p.enabled = CheckBox(page, "b_开启选择框", 272, 40, 248, 24, "开启群发群", false);
    p.autoRemark = CheckBox(page, "b_自动删除发送失败的群选择框", 272, 69, 248, 24,
                            "自动备注发送失败的群", false);
    LabelAroundBox(page, "标签2", 272, 91, 248, 32, "每多长时间发送一次：          秒");
    p.interval = IntervalCombo(page, "b_发送间隔时间", 389, 96);
    LabelAroundBox(page, "标签3", 272, 123, 248, 32, "循环发送多少次停止：        0，表示不限制");
    p.rounds = Edit(page, "b_循环次数", 389, 127, 50, 22, "0");
    p.tickAll = Button(page, "b_全选按钮", 270, 160, 144, 40, "全选");
    p.invert = Button(page, "b_反选按钮", 270, 204, 144, 40, "反选");
    p.pacing = Button(page, "b_发送节奏按钮", 420, 160, 96, 40, "发送节奏…");
    Label(page, "标签4", 272, 254, 240, 48,
          "如果有不想发送的群可以不选择\r\n你可以设置多条发送内容，发送的内容是循环发送的。\r\n"
          "备注发送失败的群是以“000”打头的");
    auto* contents = Group(page, "分组框5", 8, 304, 260, 120, "发送的内容");
    p.contents = ReportList(contents, "b_群发超级列表框", 6, 17, 250, 90);
    p.addContent = Button(page, "b_添加发送内容", 272, 315, 144, 50, "添加发送内容");
    p.deleteContent = Button(page, "b_删除按钮", 272, 368, 144, 50, "删除");
}

void BuildFriendPage(QWidget* page, MainWindowControls::BroadcastPage& p) {
    auto* friends = Group(page, "分组框1", 8, 29, 260, 267, "我的好友");
    p.targets = ReportList(friends, "好友超级列表框", 5, 18, 250, 236);
    p.enabled = CheckBox(page, "c_开启选择框", 272, 40, 248, 24, "开启群发好友", false);
    p.autoRemark =
        CheckBox(page, "c_自动删除发送失败的群选择框", 272, 69, 248, 24, "自动备注死粉", false);
    LabelAroundBox(page, "标签5", 272, 91, 248, 32, "每多长时间发送一次：          秒");
    p.interval = IntervalCombo(page, "c_发送间隔时间", 390, 96);
    LabelAroundBox(page, "标签6", 272, 123, 248, 32, "循环发送多少次停止：        0，表示不限制");
    p.rounds = Edit(page, "c_循环次数", 389, 128, 50, 22, "1");
    p.tickAll = Button(page, "c_全选按钮", 270, 160, 144, 40, "全选");
    p.invert = Button(page, "c_反选按钮", 270, 204, 144, 40, "反选");
    p.pacing = Button(page, "c_发送节奏按钮", 420, 160, 96, 40, "发送节奏…");
    Label(page, "标签7", 272, 247, 240, 64,
          "1、如果有不想发送的好友可以不选择\r\n2、可以设置多条内容，循环发送\r\n"
          "3、群发好友建议只发送一次，被骚扰多次会被拉黑！\r\n4、备注死粉是以“000”打头的\r\n\r\n");
    auto* contents = Group(page, "分组框6", 8, 304, 260, 120, "发送的内容");
    p.contents = ReportList(contents, "c_群发超级列表框", 6, 17, 250, 90);
    p.addContent = Button(page, "c_添加发送内容", 272, 315, 144, 50, "添加发送内容");
    p.deleteContent = Button(page, "c_删除按钮", 272, 368, 144, 50, "删除");
}

// Names that end alike ("林小雨🌼", "林小雨的店") stay told apart when the column is narrow:
// the middle gives way, not the end. The full name is in the cell's tooltip.
class MiddleElidingDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideMiddle;
    }
};

void BuildLogPage(QWidget* page, MainWindowControls& c) {
    auto* log = Group(page, "分组框7", 14, 38, 500, 361, "日志记录");
    c.eventLog = ReportList(log, "日志超级列表框", 2, 18, 495, 335);
    c.eventLog->setItemDelegateForColumn(0, new MiddleElidingDelegate(c.eventLog));
}

// Where a broadcast stands, in the free column right of the content buttons.
QLabel* ProgressLabel(QWidget* page, const char* name) {
    auto* label = Place(new QLabel(page), name, 420, 318, 100, 104);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

// "定时…" and, on the friend page, "已退订 N 人": one row each in the free place beside "反选",
// under "发送节奏…".
void AddScheduleControls(MainWindowControls& c) {
    c.group.schedule = Button(c.tabs->page(1), "b_定时按钮", 420, 204, 96, 19, "定时…");
    c.friends.schedule = Button(c.tabs->page(2), "c_定时按钮", 420, 204, 96, 19, "定时…");
    c.friendOptOuts = Button(c.tabs->page(2), "c_退订人数按钮", 420, 225, 96, 19, "已退订 0 人");
    c.friendOptOuts->setFlat(true);
    c.friendOptOuts->setToolTip(
        QStringLiteral("回复退订的好友，群发好友不再发给他们；点此查看或恢复"));
}

// The places were drawn for a narrower face than the CJK faces of Linux desktops; without
// this some captions end under a box or past their label. Only faces and spacing change:
// every place, size and caption stays as laid out.
void FitCaptions(QWidget* window) {
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->wordWrap()) ShrinkToFit(label);
    }
    const std::pair<const char*, const char*> inlineBoxes[] = {
        {"标签2", "b_发送间隔时间"},
        {"标签3", "b_循环次数"},
        {"标签5", "c_发送间隔时间"},
        {"标签6", "c_循环次数"},
    };
    for (const auto& [labelName, boxName] : inlineBoxes) {
        auto* label = dynamic_cast<CaptionAroundBox*>(
            window->findChild<QLabel*>(QString::fromUtf8(labelName)));
        auto* box = window->findChild<QWidget*>(QString::fromUtf8(boxName));
        if (label != nullptr && box != nullptr) label->PlaceAround(*box);
    }
}

// What grows when the window does: the tabs and the prompt box share the height (three to one),
// and on each page the lists take the room while the buttons beside and under them keep their
// size and move along.
void MakeStretchable(QWidget* window) {
    auto* stretcher = new Stretcher(window);
    const auto add = [&](const char* name, Anchor anchor) {
        if (auto* control = window->findChild<QWidget*>(QString::fromUtf8(name)))
            stretcher->Add(control, anchor);
    };
    constexpr Anchor kTabsShare{0, 0, 1, 0.75};
    constexpr Anchor kPromptShare{0, 0.75, 1, 1};
    constexpr Anchor kBottom{0, 1, 0, 1};
    constexpr Anchor kBottomRight{1, 1, 1, 1};
    constexpr Anchor kUpperHalf{0, 0, 1, 0.5};
    constexpr Anchor kLowerHalf{0, 0.5, 1, 1};
    constexpr Anchor kRightMiddle{1, 0.5, 1, 0.5};
    add("高级选择夹1", kTabsShare);
    add("提示框", kPromptShare);
    add("状态栏", Anchor{0, 1, 1, 1});
    // 自动回复设置
    for (const char* name : {"分组框4", "a_发送消息编辑框", "标签1"}) add(name, kGrowWide);
    add("分组框3", kGrow);
    add("a_流程超级列表框", kGrow);
    for (const char* name : {"a_删除操作按钮", "a_全部删除按钮", "a_添加新操作按钮"})
        add(name, kBottomRight);
    for (const char* name : {"编辑框6", "a_上移按钮", "a_下移按钮"}) add(name, kBottom);
    add("标签9", kBottom);
    // 群发群设置, 群发好友设置
    for (const char* prefix : {"b_", "c_"}) {
        const std::string p(prefix);
        for (const char* name : {"开启选择框", "自动删除发送失败的群选择框", "发送间隔时间",
                                 "循环次数", "全选按钮", "反选按钮", "发送节奏按钮", "定时按钮"})
            add((p + name).c_str(), kStickRight);
        for (const char* name : {"添加发送内容", "删除按钮", "进度标签"})
            add((p + name).c_str(), kRightMiddle);
        add((p + "群发超级列表框").c_str(), kGrow);
    }
    for (const char* name :
         {"标签2", "标签3", "标签4", "标签5", "标签6", "标签7", "c_退订人数按钮"})
        add(name, kStickRight);
    for (const char* name : {"分组框2", "分组框1"}) add(name, kUpperHalf);
    for (const char* name : {"群超级列表框", "好友超级列表框"}) add(name, kGrow);
    for (const char* name : {"分组框5", "分组框6"}) add(name, kLowerHalf);
    // 收到消息日志
    add("分组框7", kGrow);
    add("日志超级列表框", kGrow);
}

}  // namespace

QFont WithColourEmoji(QFont font) {
    const QString emoji = QString::fromUtf8(kColourEmojiFamily);
    QStringList families = font.families();
    if (families.isEmpty()) families << font.family();
    families.removeAll(emoji);
    // The first family of the list that the font database holds draws every character it has;
    // a generic name ("Sans Serif") is no such family, and the emoji face would come first and
    // draw the digits and blanks with its keycap glyphs. The face the text would get without
    // the emoji face leads instead.
    QFont text = font;
    text.setFamilies(families);
    const QString resolved = QFontInfo(text).family();
    if (resolved == emoji) return text;
    families.removeAll(resolved);
    families.prepend(resolved);
    families << emoji;
    font.setFamilies(families);
    return font;
}

void SetApplicationFace() {
    QApplication::setFont(WithColourEmoji(QApplication::font()));
}

QFont WindowFace() {
    QFont face(QStringLiteral("WenQuanYi Micro Hei"));
    face.setPixelSize(12);
    return WithColourEmoji(face);
}

void ConfigureReportList(QTableView* view) {
    // A table view, not a tree view: appending to a tree view lays out every row again, which
    // at a million log rows costs tens of milliseconds per batch; a table's fixed-height rows
    // cost nothing to add.
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setStretchLastSection(false);
    view->horizontalHeader()->setSectionsMovable(false);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setCornerButtonEnabled(false);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes on to the next control, not to the next cell; the arrows walk the rows.
    view->setTabKeyNavigation(false);
}

MainWindowControls BuildMainWindowLayout(QWidget* window) {
    MainWindowControls c;
    c.picture = Place(new QLabel(window), "图片框1", 8, 9, 200, 200);
    c.picture->setAlignment(Qt::AlignCenter);
    c.picture->setFrameShape(QFrame::StyledPanel);
    c.accountLabel = Label(window, "微信账户标签", 5, 216, 200, 18, "请先扫描上面的二维码登录");
    c.accountLabel->setAlignment(Qt::AlignCenter);
    // Alt+S and Alt+T: the two actions used most, from anywhere in the window.
    c.startButton = Button(window, "开始按钮", 16, 368, 180, 32, "开始自动营销（自动回复）(&S)");
    c.stopButton = Button(window, "停止", 16, 404, 180, 36, "停止自动营销(&T)");
    c.promptBox = Place(new QPlainTextEdit(window), "提示框", 1, 451, 741, 125);
    // The prompt box shows what the core writes; typing into it would change nothing there.
    c.promptBox->setReadOnly(true);
    // In the room the layout leaves under the prompt box.
    c.statusLine = Place(new QLabel(window), "状态栏", 3, 581, 739, 22);
    c.statusLine->setTextFormat(Qt::PlainText);
    c.tabs = Place(new TabControl(window), "高级选择夹1", 216, 9, 523, 432);
    BuildAutoReplyPage(c.tabs->AddPage(QStringLiteral("自动回复设置"), QStringLiteral("页1")), c);
    BuildGroupPage(c.tabs->AddPage(QStringLiteral("群发群设置"), QStringLiteral("页2")), c.group);
    BuildFriendPage(c.tabs->AddPage(QStringLiteral("群发好友设置"), QStringLiteral("页3")),
                    c.friends);
    BuildLogPage(c.tabs->AddPage(QStringLiteral("收到消息日志"), QStringLiteral("页4")), c);
    c.groupProgress = ProgressLabel(c.tabs->page(1), "b_进度标签");
    c.friendProgress = ProgressLabel(c.tabs->page(2), "c_进度标签");
    AddScheduleControls(c);
    c.statisticsPage = c.tabs->AddPage(QStringLiteral("运行统计"), QStringLiteral("页5"));
    FitCaptions(window);
    MakeStretchable(window);
    // Enter presses the button that has the focus, as Space does; a plain window's buttons
    // would ignore it.
    for (QPushButton* button : window->findChildren<QPushButton*>()) button->setAutoDefault(true);
    return c;
}

}  // namespace wxp::gui
