#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "domain/inbox.h"
#include "domain/model.h"
#include "domain/notices.h"
#include "views/control.h"
#include "views/event_log_view.h"
#include "views/prompt_box.h"
#include "views/table_model.h"
#include "views/window_observer.h"

namespace wxp::views {

// The main window's controls as state over the program's model, which it shows. Each member
// carries its layout name and starts with the layout's initial value. Labels, buttons and hint
// texts that hold no working value are the front end's alone and are not here.
class WindowState {
  public:
    explicit WindowState(domain::Model& shown);
    ~WindowState();
    WindowState(const WindowState&) = delete;
    WindowState& operator=(const WindowState&) = delete;

    // The work this window shows; it outlives the window.
    domain::Model& model;
    // Declared early: every control below refers to it.
    ObserverList observers;

    // Picture box, account label and start button. The picture and the label show the model's
    // account.
    PictureControl picture{"图片框1", observers};
    // No account signed in: the label says to scan.
    static constexpr std::string_view kScanHintText = "请先扫描上面的二维码登录";
    TextControl accountLabel{"微信账户标签", std::string(kScanHintText), observers};
    // Shows the model's answering: enabled unless the engine is running. Only the window's own
    // listener below writes it.
    BoolControl startButtonEnabled{"开始按钮", Control::Kind::Flag, true, observers};
    PromptBox prompt{"提示框", observers};

    // Page "自动回复设置".
    BoolControl autoAcceptFriends{"a_同意加好友选择框", Control::Kind::CheckBox, true, observers};
    TextControl greeting{"a_发送消息编辑框", "你好！", observers};
    // The flow list ("a_流程超级列表框") shows model.flows.

    // Page "群发群设置"; its group list ("群超级列表框") shows model.groups.
    BoolControl groupBroadcastOn{"b_开启选择框", Control::Kind::CheckBox, false, observers};
    BoolControl groupAutoRemark{"b_自动删除发送失败的群选择框", Control::Kind::CheckBox, false,
                                observers};
    TextControl groupInterval{"b_发送间隔时间", "30", observers, {"30", "60", "180", "360"}};
    TextControl groupCycles{"b_循环次数", "0", observers};
    // Its content list ("b_群发超级列表框") shows model.groupContents.

    // Page "群发好友设置"; its friend list ("好友超级列表框") shows model.friends.
    BoolControl friendBroadcastOn{"c_开启选择框", Control::Kind::CheckBox, false, observers};
    BoolControl friendAutoRemark{"c_自动删除发送失败的群选择框", Control::Kind::CheckBox, false,
                                 observers};
    TextControl friendInterval{"c_发送间隔时间", "30", observers, {"30", "60", "180", "360"}};
    TextControl friendCycles{"c_循环次数", "1", observers};
    // Its content list ("c_群发超级列表框") shows model.friendContents.

    // Page "收到消息日志": a view of the inbox, which holds the events themselves.
    TableModel eventLog;

    // Appends to the prompt box; callers end their lines with "\r\n".
    void AppendPrompt(std::string_view text) { prompt.Append(text); }

    // What the work tells the user (each notice becomes a line of the prompt box) and what
    // arrived for the answering engine (the event log above shows it): the model's. The
    // interval and rounds boxes enter the model through their validators (a refused value
    // leaves box and model as they were, with a notice).
    domain::Notices& notices{model.notices};
    domain::Inbox& inbox{model.inbox};

    // Every control above, in declaration order.
    const std::vector<Control*>& Controls() const { return controls_; }
    // The control with this layout name, or nullptr.
    Control* Find(std::string_view layoutName) const;
    // The control with this layout name when it is of type T, else nullptr.
    template <typename T>
    T* FindAs(std::string_view layoutName) const {
        return dynamic_cast<T*>(Find(layoutName));
    }

  private:
    // Writes each notice's line into the prompt box.
    class NoticePrinter final : public domain::NoticeListener {
      public:
        explicit NoticePrinter(PromptBox& prompt) : prompt_(prompt) {}
        void OnNotice(const domain::Notice& notice) override;

      private:
        PromptBox& prompt_;
    };

    // Shows what runs (the start button, the two "开启" boxes) and the settings (acceptance, the
    // greeting, the auto-remark, interval and rounds boxes). It reads the model rather than the
    // change it hears: two changes heard on two threads may arrive out of order.
    class ModelView final : public domain::RunningListener,
                            public domain::AnsweringSettingsListener,
                            public domain::SettingsListener {
      public:
        explicit ModelView(WindowState& window) : window_(window) {}
        void OnAnsweringChanged(domain::AnsweringState state) override;
        void OnWorkChanged(domain::Work work, bool on) override;
        void OnAutoAcceptChanged(bool on) override;
        void OnGreetingChanged(const std::string& greeting) override;
        void OnNumberChanged(domain::Setting setting, std::int64_t value) override;
        void OnAutoRemarkChanged(domain::BroadcastList list, bool on) override;
        // Everything at once, as the model stands.
        void ShowAll();

      private:
        WindowState& window_;
    };

    // Shows the account's name and picture in the label and the picture box.
    class AccountView final : public domain::AccountListener {
      public:
        explicit AccountView(WindowState& window) : window_(window) {}
        void OnAccountNameChanged(const std::string& name) override;
        void OnPictureChanged(const std::string& imageBytes) override;

      private:
        WindowState& window_;
    };

    void BindSetting(TextControl& box, domain::Setting setting);
    TextControl& NumberBox(domain::Setting setting);

    std::vector<Control*> controls_;
    NoticePrinter noticePrinter_{prompt};
    EventLogView eventLogView_{eventLog, prompt};
    ModelView modelView_{*this};
    AccountView accountView_{*this};
};

}  // namespace wxp::views
