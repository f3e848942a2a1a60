#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

namespace wxp::sim {
class Service;
}

namespace wxp::gui {

inline constexpr char kPhoneWindowTitle[] = "模拟手机";

// Where the main window's frame (its top left) and the phone's window's frame go on a screen
// whose free area is `available`: the phone beside the main window, right of it or else left of
// it. Where neither side has room, the main window moves to the screen's left edge and the
// phone takes the room right of it, narrowed as far as `phoneMinimumWidth`; only a screen
// narrower than both side by side puts the phone over the main window's right part. Always
// wholly on the screen where the screen can hold it, never with its title bar above the top.
struct SideBySide {
    QPoint main;
    QRect phone;
};
SideBySide PlaceSideBySide(const QRect& available, const QRect& mainFrame, const QSize& phoneFrame,
                           int phoneMinimumWidth);

// The simulated phone of the demo: the buttons a real phone's owner and the account's friends
// would press, acting on the simulated service only. The program sees their effects the way it
// sees a real phone's: through the service. A timer shows the login state and what the program
// sent back (texts, pictures, accepted friends, invitations).
class PhoneWindow final : public QWidget {
    Q_OBJECT
  public:
    explicit PhoneWindow(sim::Service& service, QWidget* parent = nullptr);
    ~PhoneWindow() override;

    // Reads the service's state into the window now (the timer does it twice a second).
    void Refresh();

    // Object names of the controls, for tests and tools.
    static constexpr char kScan[] = "扫描二维码按钮";
    static constexpr char kConfirm[] = "确认登录按钮";
    static constexpr char kConfirmPush[] = "确认登录推送按钮";
    static constexpr char kExpire[] = "二维码过期按钮";
    static constexpr char kFriend[] = "好友选择框";
    static constexpr char kText[] = "消息编辑框";
    static constexpr char kSendText[] = "发送文字按钮";
    static constexpr char kSendPicture[] = "发送图片按钮";
    static constexpr char kRedPacket[] = "发红包按钮";
    static constexpr char kRequestName[] = "申请人编辑框";
    static constexpr char kFriendRequest[] = "好友申请按钮";
    static constexpr char kGroup[] = "群选择框";
    static constexpr char kMember[] = "群成员选择框";
    static constexpr char kGroupPost[] = "群内发言按钮";
    static constexpr char kSignOut[] = "退出登录按钮";
    static constexpr char kState[] = "状态标签";
    static constexpr char kReceived[] = "收到列表";

  private:
    void BuildLayout();
    void FillContacts();
    void FillMembers();
    void Note(const QString& line);
    std::string ChosenFriend() const;

    sim::Service& service_;
    QLabel* state_ = nullptr;
    QComboBox* friend_ = nullptr;
    QLineEdit* text_ = nullptr;
    QLineEdit* requestName_ = nullptr;
    QComboBox* group_ = nullptr;
    QComboBox* member_ = nullptr;
    QListWidget* received_ = nullptr;
    QTimer* timer_ = nullptr;
    std::vector<std::string> friendNames_;  // user names behind friend_'s rows
    std::vector<std::string> groupNames_;   // user names behind group_'s rows
    std::vector<std::string> memberNames_;  // user names behind member_'s rows
    // How much of each of the service's records has been shown already.
    std::size_t textsShown_ = 0;
    std::size_t imagesShown_ = 0;
    std::size_t verifiesShown_ = 0;
    std::size_t invitationsShown_ = 0;
    int requestsMade_ = 0;
    std::string expiredUuid_;  // the code this phone let expire
};

}  // namespace wxp::gui
