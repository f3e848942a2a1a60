/*
 * Builds the main window's state and wires it to the work. The constructor creates the four report
 * lists with their layout names and columns, and gathers the controls into the list that Find
 * scans. It attaches listeners so that notices reach the prompt box, inbox entries reach the event
 * log, and the running state and account reach the start button, label and picture. The destructor
 * detaches those four listeners. The interval and rounds boxes get validators that parse the typed
 * text before the model stores it.
 */
#include "state/window_state.h"

#include "state/event_log_row.h"
#include "state/notice_text.h"

namespace wxp::state {
namespace {

// Both broadcast content lists share these columns: an ordinal, then the content text.
std::vector<ColumnSpec> ContentColumns() {
    return {{"序号", 50}, {"发送的内容", 180}};
}

}  // namespace

// Columns of width 0 ("username", "Ticket") are hidden data columns.
WindowState::WindowState(domain::Model& shown)
    : model(shown),
      flowList("a_流程超级列表框",
               {{"收到消息类型", 110},
                {"收到消息内容", 130},
                {"回复操作类型", 100},
                {"回复操作内容", 150},
                {"username", 0}},
               observers),
      groupContents("b_群发超级列表框", ContentColumns(), observers),
      friendContents("c_群发超级列表框", ContentColumns(), observers),
      eventLog("日志超级列表框",
               {{"好友名", 50},
                {"收到消息类型", 100},
                {"消息内容", 100},
                {"回复操作类型", 100},
                {"操作内容", 100},
                {"状态", 50},
                {"username", 0},
                {"Ticket", 0}},
               observers) {
    // Find scans in this order and returns the first name that matches. The four hidden position
    // boxes are not listed, so neither Find nor Controls returns them.
    controls_ = {&picture,           &accountLabel,     &startButtonEnabled, &prompt,
                 &autoAcceptFriends, &greeting,         &flowList,           &groupBroadcastOn,
                 &groupAutoRemark,   &groupInterval,    &groupCycles,        &groupContents,
                 &friendBroadcastOn, &friendAutoRemark, &friendInterval,     &friendCycles,
                 &friendContents,    &eventLog};
    notices.Listeners().Attach(noticePrinter_);
    inbox.Listeners().Attach(eventLogView_);
    BindSetting(groupInterval, domain::Setting::GroupInterval);
    BindSetting(groupCycles, domain::Setting::GroupRounds);
    BindSetting(friendInterval, domain::Setting::FriendInterval);
    BindSetting(friendCycles, domain::Setting::FriendRounds);
    model.running.Listeners().Attach(startButton_);
    model.account.Listeners().Attach(accountView_);
}

// Each listener attached in the constructor is detached here, so no list of listeners keeps a
// reference into this object after it is destroyed.
WindowState::~WindowState() {
    notices.Listeners().Detach(noticePrinter_);
    inbox.Listeners().Detach(eventLogView_);
    model.running.Listeners().Detach(startButton_);
    model.account.Listeners().Detach(accountView_);
}

void WindowState::BindSetting(TextControl& box, domain::Setting setting) {
    // The model is set before the box accepts. The box then shows the value as std::to_string
    // writes it, so it always shows the number the model holds. Returning nullopt refuses the text
    // and publishes a SettingRefused notice carrying the setting and the rejected text.
    box.SetValidator([this, setting](std::string_view text) -> std::optional<std::string> {
        const std::optional<std::int64_t> value = domain::ParseSetting(setting, text);
        if (!value) {
            notices.Publish(domain::notice::SettingRefused{setting, std::string(text)});
            return std::nullopt;
        }
        model.settings.Set(setting, *value);
        return std::to_string(*value);
    });
}

void WindowState::StartButton::OnAnsweringChanged(domain::AnsweringState /*state*/) {
    // The passed state is ignored; the button is enabled for every answering state except Running.
    enabled_.Set(running_.Answering() != domain::AnsweringState::Running);
}

void WindowState::AccountView::OnAccountNameChanged(const std::string& name) {
    window_.accountLabel.Set(name);
}

void WindowState::AccountView::OnPictureChanged(const std::string& imageBytes) {
    window_.picture.Set(imageBytes);
}

void WindowState::NoticePrinter::OnNotice(const domain::Notice& notice) {
    prompt_.Append(NoticeLine(notice));
}

// Linear scan over controls_; returns nullptr when no control has the name.
Control* WindowState::Find(std::string_view layoutName) const {
    for (Control* control : controls_)
        if (control->Name() == layoutName) return control;
    return nullptr;
}

}  // namespace wxp::state
