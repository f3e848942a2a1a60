/*
 * Plays the phone side of the simulated service in its own window. The buttons call sim::Service
 * to drive the login (scan, confirm, expire, sign out) and to queue texts, pictures, red packets,
 * friend requests and group posts as if from friends; each action is noted as one line in a capped
 * list. A 500 ms timer polls the service, updates the login line, notes only what the program sent
 * since the last poll, and refills the friends when their number changes. Each combo box shows
 * names while a parallel vector holds the userNames sent to the service.
 */
#include "gui/phone_window.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "sim/account.h"
#include "sim/service.h"

namespace wxp::gui {

// The right side of the main window is tried first, then the left, each 12 pixels away; failing
// both, the main window moves and the phone narrows. The phone keeps its frame's height.
SideBySide PlaceSideBySide(const QRect& available, const QRect& mainFrame, const QSize& phoneFrame,
                           int phoneMinimumWidth) {
    constexpr int kGap = 12;
    // The main window stays where it is unless the last case moves it.
    SideBySide placed{mainFrame.topLeft(), QRect(QPoint(), phoneFrame)};
    const auto fits = [&](int x, int width) {
        // Inclusive edges, as QRect's right() is left plus width minus one.
        return x >= available.left() && x + width - 1 <= available.right();
    };
    int x = mainFrame.right() + 1 + kGap;
    int width = phoneFrame.width();
    if (!fits(x, width)) x = mainFrame.left() - kGap - width;
    if (!fits(x, width)) {
        // Neither side has room: the main window goes to the screen's left edge and the phone,
        // as narrow as it may be, takes the room right of it.
        const int room = available.right() + 1 - (available.left() + mainFrame.width());
        if (room >= phoneMinimumWidth) {
            placed.main.setX(available.left());
            // The gap shrinks below 12 when that is what lets the phone keep its minimum width.
            const int gap = std::min(kGap, room - phoneMinimumWidth);
            width = std::min(phoneFrame.width(), room - gap);
            x = available.left() + mainFrame.width() + gap;
        } else {
            x = available.right() + 1 - width;  // a screen too narrow for both: over it
        }
    }
    // Level with the main window's top, but lifted so the phone's bottom stays on screen: top 500,
    // screen bottom 767, height 600 gives y = 168.
    int y = std::min(mainFrame.top(), available.bottom() + 1 - phoneFrame.height());
    // A screen too small for the window: its top left stays reachable.
    x = std::max(x, available.left());
    y = std::max(y, available.top());
    placed.phone = QRect(x, y, width, phoneFrame.height());
    return placed;
}

namespace {

constexpr int kRefreshMs = 500;
// The list keeps the newest lines only, each cut to what a glance reads (the whole line is in
// its tooltip): every line added is laid out, and a list of every line of a long demo, or one
// line of ten thousand emoji, would stall the whole program at each addition.
constexpr int kKeptLines = 300;
constexpr int kShownCharacters = 200;

// The service writes emoji as HTML spans ("<span class="emoji emoji1f604"></span>"); the phone
// shows the characters themselves, or nothing where no font has them (an empty box helps no
// one).
QString Displayed(const std::string& name) {
    // Whether a character shows is judged against the application's face.
    const QFontMetrics metrics(QApplication::font());
    // Static, so the pattern is compiled once.
    static const QRegularExpression span(
        QStringLiteral("<span class=\"emoji emoji([0-9a-fA-F]+)\"></span>"));
    QString text = QString::fromStdString(name);
    QRegularExpressionMatch match;
    // Each pass searches from the start again; the span is replaced, so the loop ends when none is
    // left. "hi" then the span for 1f604 becomes "hi" followed by U+1F604, or just "hi" when the
    // font lacks it.
    while ((match = span.match(text)).hasMatch()) {
        const char32_t code = match.captured(1).toUInt(nullptr, 16);
        const QString shown = metrics.inFontUcs4(code) ? QString::fromUcs4(&code, 1) : QString();
        text.replace(match.capturedStart(), match.capturedLength(), shown);
    }
    return text;
}

QString NameOf(const sim::Contact& contact) {
    // The remark wins over the nickname; a contact with neither gets the unnamed group caption.
    if (!contact.remarkName.empty()) return Displayed(contact.remarkName);
    if (!contact.nickName.empty()) return Displayed(contact.nickName);
    return QStringLiteral("（未命名群聊）");
}

// People the phone can write as: friends, not official accounts and not the file helper.
bool IsWritingFriend(const sim::Contact& contact) {
    // The rfind at position 0 tests that the userName starts with '@'.
    return !contact.IsGroup() && contact.verifyFlag == 0 && contact.userName.rfind('@', 0) == 0;
}

QPushButton* Button(const char* objectName, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromUtf8(objectName));
    // As narrow as its caption allows, not the style's 80 pixels: three in a row must fit the
    // room beside the main window on a 1024-pixel screen.
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(caption) + 16);
    return button;
}

}  // namespace

PhoneWindow::PhoneWindow(sim::Service& service, QWidget* parent)
    : QWidget(parent, Qt::Window), service_(service) {
    setWindowTitle(QString::fromUtf8(kPhoneWindowTitle));
    setObjectName(QStringLiteral("模拟手机"));
    BuildLayout();
    // After BuildLayout, which creates the boxes it fills.
    FillContacts();
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &PhoneWindow::Refresh);
    timer_->start(kRefreshMs);
    // Run once at once, so the login line is not blank for the first half second.
    Refresh();
}

PhoneWindow::~PhoneWindow() = default;

void PhoneWindow::BuildLayout() {
    auto* layout = new QVBoxLayout(this);

    auto* login = new QGroupBox(QStringLiteral("登录"), this);
    auto* loginLayout = new QVBoxLayout(login);
    state_ = new QLabel(login);
    state_->setObjectName(QString::fromUtf8(kState));
    state_->setWordWrap(true);
    loginLayout->addWidget(state_);
    // Two columns, so that the window stays narrow enough to sit beside the main window.
    auto* loginButtons = new QGridLayout;
    auto* scan = Button(kScan, QStringLiteral("扫描二维码"), login);
    auto* confirm = Button(kConfirm, QStringLiteral("确认登录"), login);
    auto* confirmPush = Button(kConfirmPush, QStringLiteral("确认登录（推送）"), login);
    auto* expire = Button(kExpire, QStringLiteral("让二维码过期"), login);
    auto* signOut = Button(kSignOut, QStringLiteral("退出登录"), login);
    loginButtons->addWidget(scan, 0, 0);
    loginButtons->addWidget(confirm, 0, 1);
    // The longest caption spans both columns.
    loginButtons->addWidget(confirmPush, 1, 0, 1, 2);
    loginButtons->addWidget(expire, 2, 0);
    loginButtons->addWidget(signOut, 2, 1);
    loginLayout->addLayout(loginButtons);
    layout->addWidget(login);

    auto* chat = new QGroupBox(QStringLiteral("好友发来"), this);
    auto* chatLayout = new QFormLayout(chat);
    friend_ = new QComboBox(chat);
    friend_->setObjectName(QString::fromUtf8(kFriend));
    text_ = new QLineEdit(QString::fromUtf8("你好，这款多少钱？"), chat);
    text_->setObjectName(QString::fromUtf8(kText));
    chatLayout->addRow(QStringLiteral("好友"), friend_);
    chatLayout->addRow(QStringLiteral("文字"), text_);
    auto* chatButtons = new QHBoxLayout;
    auto* sendText = Button(kSendText, QStringLiteral("发文字"), chat);
    auto* sendPicture = Button(kSendPicture, QStringLiteral("发图片"), chat);
    auto* redPacket = Button(kRedPacket, QStringLiteral("发红包"), chat);
    for (QPushButton* b : {sendText, sendPicture, redPacket}) chatButtons->addWidget(b);
    chatLayout->addRow(chatButtons);
    layout->addWidget(chat);

    auto* stranger = new QGroupBox(QStringLiteral("陌生人"), this);
    auto* strangerLayout = new QHBoxLayout(stranger);
    requestName_ = new QLineEdit(QStringLiteral("新客户 小李"), stranger);
    requestName_->setObjectName(QString::fromUtf8(kRequestName));
    auto* request = Button(kFriendRequest, QStringLiteral("申请加好友"), stranger);
    strangerLayout->addWidget(requestName_);
    strangerLayout->addWidget(request);
    layout->addWidget(stranger);

    auto* groupBox = new QGroupBox(QStringLiteral("群聊"), this);
    auto* groupLayout = new QFormLayout(groupBox);
    group_ = new QComboBox(groupBox);
    group_->setObjectName(QString::fromUtf8(kGroup));
    member_ = new QComboBox(groupBox);
    member_->setObjectName(QString::fromUtf8(kMember));
    // Long names must not widen the window past the room beside the main window.
    for (QComboBox* box : {friend_, group_, member_}) {
        // Sized for 12 characters, however long the names are.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(12);
    }
    auto* post = Button(kGroupPost, QStringLiteral("群成员发言"), groupBox);
    post->setToolTip(QStringLiteral("群成员说上面“文字”框里的话"));
    groupLayout->addRow(QStringLiteral("群"), group_);
    groupLayout->addRow(QStringLiteral("成员"), member_);
    groupLayout->addRow(post);
    layout->addWidget(groupBox);

    auto* listCaption = new QLabel(QStringLiteral("手机上的动静（含程序发回的消息）"), this);
    listCaption->setWordWrap(true);
    layout->addWidget(listCaption);
    received_ = new QListWidget(this);
    received_->setObjectName(QString::fromUtf8(kReceived));
    // One line each: a row's height never needs the text measured again.
    received_->setUniformItemSizes(true);
    received_->setWordWrap(false);
    received_->setTextElideMode(Qt::ElideRight);
    layout->addWidget(received_, 1);
    resize(360, 600);

    // A step the service refused is noted with "（现在不行）"; either way the login line updates at once
    // instead of at the next tick.
    auto done = [this](bool ok, const QString& line) {
        Note(ok ? line : line + QStringLiteral("（现在不行）"));
        Refresh();
    };
    connect(scan, &QPushButton::clicked, this,
            [this, done] { done(service_.Scan(), QStringLiteral("扫描了二维码")); });
    connect(confirm, &QPushButton::clicked, this,
            [this, done] { done(service_.Confirm(), QStringLiteral("确认了登录")); });
    connect(confirmPush, &QPushButton::clicked, this,
            [this, done] { done(service_.ConfirmPush(), QStringLiteral("确认了推送的登录")); });
    connect(expire, &QPushButton::clicked, this, [this, done] {
        // Read before Expire, so expiredUuid_ holds the code that expired; Refresh tells the
        // expired code from a new one by comparing it with the current one.
        const std::string uuid = service_.CurrentUuid();
        const bool expired = service_.Expire();
        if (expired) expiredUuid_ = uuid;
        done(expired, QStringLiteral("二维码过期了"));
    });
    connect(signOut, &QPushButton::clicked, this, [this, done] {
        // Sign-out is only asked for when signed in; otherwise the line notes that it cannot be
        // done now.
        const bool signedIn = service_.SignedIn();
        if (signedIn) service_.SignOut();
        done(signedIn, QStringLiteral("在手机上退出了网页版登录"));
    });
    connect(sendText, &QPushButton::clicked, this, [this] {
        const std::string from = ChosenFriend();
        // No friend chosen or no text: nothing is queued and nothing noted.
        if (from.empty() || text_->text().isEmpty()) return;
        service_.QueueFriendText(from, text_->text().toStdString());
        Note(friend_->currentText() + QStringLiteral(" 发来：") + text_->text());
    });
    connect(sendPicture, &QPushButton::clicked, this, [this] {
        const std::string from = ChosenFriend();
        if (from.empty()) return;
        service_.QueueFriendImage(from);
        Note(friend_->currentText() + QStringLiteral(" 发来一张图片"));
    });
    connect(redPacket, &QPushButton::clicked, this, [this] {
        const std::string from = ChosenFriend();
        if (from.empty()) return;
        service_.QueueRedPacket(from);
        Note(friend_->currentText() + QStringLiteral(" 发来一个红包"));
    });
    connect(request, &QPushButton::clicked, this, [this] {
        sim::FriendRequest asked;
        asked.nickName = requestName_->text().toStdString();
        // An empty name becomes "新朋友1", "新朋友2" and so on, counted per window.
        if (asked.nickName.empty()) asked.nickName = "新朋友" + std::to_string(++requestsMade_);
        asked.greeting = "你好，我想加你为好友";
        service_.QueueFriendRequest(asked);
        Note(QString::fromStdString(asked.nickName) + QStringLiteral(" 申请加好友"));
    });
    connect(post, &QPushButton::clicked, this, [this] {
        const int g = group_->currentIndex();
        const int m = member_->currentIndex();
        if (g < 0 || m < 0 || text_->text().isEmpty()) return;
        // The combo indices index groupNames_ and memberNames_, which were filled in the same
        // order as the boxes.
        service_.QueueGroupText(groupNames_[static_cast<std::size_t>(g)],
                                memberNames_[static_cast<std::size_t>(m)],
                                text_->text().toStdString());
        Note(member_->currentText() + QStringLiteral(" 在「") + group_->currentText() +
             QStringLiteral("」里说：") + text_->text());
    });
    // Choosing another group lists that group's members.
    connect(group_, &QComboBox::currentIndexChanged, this, [this] { FillMembers(); });
}

void PhoneWindow::FillContacts() {
    const sim::Account account = service_.AccountSnapshot();
    friend_->clear();
    friendNames_.clear();
    // Blocked so that clearing and adding groups does not refill the members at each step;
    // FillMembers runs once at the end.
    group_->blockSignals(true);
    group_->clear();
    groupNames_.clear();
    for (const sim::Contact& c : account.contacts) {
        if (c.IsGroup()) {
            // Only groups the signed-in account belongs to, since a member must post in them.
            if (!c.HasMember(account.self.userName)) continue;
            group_->addItem(NameOf(c));
            groupNames_.push_back(c.userName);
        } else if (IsWritingFriend(c)) {
            friend_->addItem(NameOf(c));
            friendNames_.push_back(c.userName);
        }
    }
    group_->blockSignals(false);
    FillMembers();
}

void PhoneWindow::FillMembers() {
    member_->clear();
    memberNames_.clear();
    const int g = group_->currentIndex();
    if (g < 0) return;
    const sim::Account account = service_.AccountSnapshot();
    const sim::Contact* group = account.Find(groupNames_[static_cast<std::size_t>(g)]);
    // The group may have left the account since the boxes were filled.
    if (group == nullptr) return;
    for (const sim::GroupMember& m : group->members) {
        // The account itself is not offered as a member who posts.
        if (m.userName == account.self.userName) continue;
        // A member's group display name wins over the nickname.
        member_->addItem(Displayed(m.displayName.empty() ? m.nickName : m.displayName));
        memberNames_.push_back(m.userName);
    }
}

std::string PhoneWindow::ChosenFriend() const {
    const int i = friend_->currentIndex();
    // An empty userName stands for no friend chosen, which the senders check for.
    return i < 0 ? std::string() : friendNames_[static_cast<std::size_t>(i)];
}

namespace {

QString ShownLine(const QString& line) {
    // Counted in UTF-16 units, as QString counts.
    if (line.size() <= kShownCharacters) return line;
    // Cut between characters, never inside a surrogate pair.
    qsizetype cut = kShownCharacters;
    // line[cut] is the first unit cut off; when it is a low surrogate the kept part would end with
    // half a pair, so one unit less is kept: 199 units then a pair at 199 and 200 keeps 199.
    if (line[cut].isLowSurrogate()) --cut;
    return line.left(cut) + QStringLiteral("…");
}

}  // namespace

void PhoneWindow::Note(const QString& line) {
    auto* item = new QListWidgetItem(ShownLine(line));
    // Only a cut line gets a tooltip, itself capped at 4000 units.
    if (item->text().size() != line.size()) item->setToolTip(line.left(4000));
    received_->addItem(item);
    while (received_->count() > kKeptLines) delete received_->takeItem(0);
    received_->scrollToBottom();
}

void PhoneWindow::Refresh() {
    if (service_.SignedIn()) {
        state_->setText(QStringLiteral("已登录网页版：程序收到手机上的一切"));
    } else if (!expiredUuid_.empty() && service_.CurrentUuid() == expiredUuid_) {
        // The program notices the expiry at its next poll and asks for a new code.
        state_->setText(QStringLiteral("二维码已过期：程序下次查询时会换一张新码"));
    } else if (service_.CurrentUuid().empty()) {
        state_->setText(QStringLiteral("等待程序显示二维码……"));
    } else {
        state_->setText(QStringLiteral("程序正显示二维码：先“扫描二维码”，再“确认登录”"));
    }

    // Only the records not shown yet: the sent pictures' bytes alone would make copying
    // everything twice a second grow with the demo's age.
    const std::vector<sim::SentText> texts = service_.SentTexts(textsShown_);
    const std::vector<sim::SentImage> images = service_.SentImages(imagesShown_);
    const std::vector<sim::VerifyCall> verifies = service_.VerifyCalls(verifiesShown_);
    const std::vector<sim::Invitation> invitations = service_.Invitations(invitationsShown_);
    // Nothing new: the notes and the friend recount below are skipped.
    if (texts.empty() && images.empty() && verifies.empty() && invitations.empty()) return;
    // The counts move on by what arrived, so the next poll starts after it.
    textsShown_ += texts.size();
    imagesShown_ += images.size();
    verifiesShown_ += verifies.size();
    invitationsShown_ += invitations.size();

    const sim::Account account = service_.AccountSnapshot();
    auto name = [&](const std::string& userName) {
        const sim::Contact* c = account.Find(userName);
        return c == nullptr ? QString::fromStdString(userName) : NameOf(*c);
    };
    // Notes go by kind (acceptances, texts, pictures, invitations), not in the order the program
    // sent them.
    for (const sim::VerifyCall& v : verifies)
        Note(QStringLiteral("程序通过了好友申请：") + name(v.userName));
    for (const sim::SentText& t : texts)
        Note(QStringLiteral("程序 → ") + name(t.to) + QStringLiteral("：") +
             QString::fromStdString(t.content));
    for (const sim::SentImage& i : images)
        Note(QStringLiteral("程序 → ") + name(i.to) + QStringLiteral("：[图片] ") +
             QString::number(i.bytes.size()) + QStringLiteral(" 字节"));
    for (const sim::Invitation& i : invitations)
        Note(QStringLiteral("程序邀请 ") + name(i.invitee) + QStringLiteral(" 进群「") +
             name(i.chatRoom) + QStringLiteral("」"));
    // A friend the program accepted can now write too.
    const auto people =
        std::count_if(account.contacts.begin(), account.contacts.end(), IsWritingFriend);
    // The friends are refilled only when their number differs from the box's, and the same index,
    // not the same friend, is chosen again.
    if (static_cast<std::size_t>(people) != friendNames_.size()) {
        const int keep = friend_->currentIndex();
        FillContacts();
        friend_->setCurrentIndex(keep);
    }
}

}  // namespace wxp::gui
