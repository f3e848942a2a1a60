#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "domain/inbox.h"
#include "domain/model.h"
#include "domain/notices.h"
#include "state/control.h"
#include "state/event_log_view.h"
#include "state/prompt_box.h"
#include "state/table_model.h"
#include "state/window_observer.h"

namespace wxp::state {

// The main window's controls as state, shared by every worker and shown by the front end. Each
// member carries its layout name and starts with the layout's initial value. Labels, buttons
// and hint texts that hold no working value are the front end's alone and are not here.
class WindowState {
  public:
    WindowState();
    ~WindowState();
    WindowState(const WindowState&) = delete;
    WindowState& operator=(const WindowState&) = delete;

    // Declared first: every control below refers to it.
    ObserverList observers;

    // Picture box, account label and start button. The picture and the label show the model's
    // account.
    PictureControl picture{"图片框1", observers};
    TextControl accountLabel{"微信账户标签", "请先扫描上面的二维码登录", observers};
    // Shows the model's answering: enabled unless the engine is running. Only the window's own
    // listener below writes it.
    BoolControl startButtonEnabled{"开始按钮", Control::Kind::Flag, true, observers};
    PromptBox prompt{"提示框", observers};

    // Page "自动回复设置".
    BoolControl autoAcceptFriends{"a_同意加好友选择框", Control::Kind::CheckBox, true, observers};
    TextControl greeting{"a_发送消息编辑框", "你好！", observers};
    TableModel flowList;

    // Page "群发群设置"; its group list ("群超级列表框") shows model.groups.
    BoolControl groupBroadcastOn{"b_开启选择框", Control::Kind::CheckBox, false, observers};
    BoolControl groupAutoRemark{"b_自动删除发送失败的群选择框", Control::Kind::CheckBox, false,
                                observers};
    TextControl groupInterval{"b_发送间隔时间", "30", observers, {"30", "60", "180", "360"}};
    TextControl groupCycles{"b_循环次数", "0", observers};
    TableModel groupContents;
    TextControl groupContentPosition{"b_内容记录编辑框", TextControl::kHidden, "0", observers};
    TextControl groupPosition{"b_群记录编辑框", TextControl::kHidden, "0", observers};

    // Page "群发好友设置"; its friend list ("好友超级列表框") shows model.friends.
    BoolControl friendBroadcastOn{"c_开启选择框", Control::Kind::CheckBox, false, observers};
    BoolControl friendAutoRemark{"c_自动删除发送失败的群选择框", Control::Kind::CheckBox, false,
                                 observers};
    TextControl friendInterval{"c_发送间隔时间", "30", observers, {"30", "60", "180", "360"}};
    TextControl friendCycles{"c_循环次数", "1", observers};
    TableModel friendContents;
    TextControl friendContentPosition{"c_内容记录编辑框", TextControl::kHidden, "0", observers};
    TextControl friendPosition{"c_好友记录编辑框", TextControl::kHidden, "0", observers};

    // Page "收到消息日志": a view of the inbox, which holds the events themselves.
    TableModel eventLog;

    // Appends to the prompt box; callers end their lines with "\r\n".
    void AppendPrompt(std::string_view text) { prompt.Append(text); }

    // What the work tells the user; each notice becomes a line of the prompt box.
    domain::Notices notices;

    // What arrived for the answering engine; the event log above shows it.
    domain::Inbox inbox;
    // The work's typed state. The interval and rounds boxes enter it through their validators
    // (a refused value leaves box and model as they were, with a notice); the hidden position
    // boxes show its broadcast runs.
    domain::Model model;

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

    // Shows each run's position in its hidden boxes.
    class PositionBoxes final : public domain::RunListener {
      public:
        explicit PositionBoxes(WindowState& window) : window_(window) {}
        void OnRunMoved(domain::BroadcastList list, const domain::RunPosition& position) override;

      private:
        WindowState& window_;
    };

    // Shows whether answering runs on the start button. It reads the model rather than the
    // change it hears: two changes heard on two threads may arrive out of order.
    class StartButton final : public domain::RunningListener {
      public:
        StartButton(const domain::Running& running, BoolControl& enabled)
            : running_(running), enabled_(enabled) {}
        void OnAnsweringChanged(domain::AnsweringState state) override;

      private:
        const domain::Running& running_;
        BoolControl& enabled_;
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

    std::vector<Control*> controls_;
    NoticePrinter noticePrinter_{prompt};
    EventLogView eventLogView_{eventLog, prompt};
    PositionBoxes positionBoxes_{*this};
    StartButton startButton_{model.running, startButtonEnabled};
    AccountView accountView_{*this};
};

}  // namespace wxp::state
