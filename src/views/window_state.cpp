/*
 * Wires the window's controls to the domain model and to the notice and inbox sources, keeping
 * both sides in step. User edits reach the model through the writers and validators set in the
 * constructor. The model's listeners, ModelView and AccountView, then push the stored values back
 * into the controls. NoticePrinter turns each notice into a prompt line. The constructor attaches
 * every listener and calls ShowAll so the controls start from the model; the destructor detaches
 * the same listeners, and Find looks controls up by layout name.
 */
#include "views/window_state.h"

#include "views/event_log_row.h"
#include "views/notice_text.h"

namespace wxp::views {
// The event log has eight columns; the last two have width 0, which ColumnSpec marks as hidden
// data columns.
WindowState::WindowState(domain::Model& shown)
    : model(shown),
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
    // controls_ is the list Find searches, so a control left out here cannot be found by its
    // layout name.
    controls_ = {&picture,          &accountLabel,      &startButtonEnabled,
                 &prompt,           &autoAcceptFriends, &greeting,
                 &groupBroadcastOn, &groupAutoRemark,   &groupInterval,
                 &groupCycles,      &friendBroadcastOn, &friendAutoRemark,
                 &friendInterval,   &friendCycles,      &eventLog};
    notices.Listeners().Attach(noticePrinter_);
    inbox.Listeners().Attach(eventLogView_);
    // Each number box gets a validator that parses its text and writes the accepted value to the
    // model.
    BindSetting(groupInterval, domain::Setting::GroupInterval);
    BindSetting(groupCycles, domain::Setting::GroupRounds);
    BindSetting(friendInterval, domain::Setting::FriendInterval);
    BindSetting(friendCycles, domain::Setting::FriendRounds);
    // A user's change goes to the model, which the boxes then show; workers read the model.
    autoAcceptFriends.SetWriter([this](bool on) { model.answering.SetAutoAccept(on); });
    // The writer reports acceptance: true only when SetGreeting returns Refusal::None.
    greeting.SetWriter([this](std::string_view text) {
        return model.answering.SetGreeting(std::string(text)) == domain::Refusal::None;
    });
    groupAutoRemark.SetWriter(
        [this](bool on) { model.settings.SetAutoRemark(domain::BroadcastList::Group, on); });
    friendAutoRemark.SetWriter(
        [this](bool on) { model.settings.SetAutoRemark(domain::BroadcastList::Friend, on); });
    model.running.Listeners().Attach(modelView_);
    model.answering.Listeners().Attach(modelView_);
    model.settings.Listeners().Attach(modelView_);
    model.account.Listeners().Attach(accountView_);
    // ShowAll runs after the model listeners are attached, so the controls start from the model's
    // current values.
    modelView_.ShowAll();
}

WindowState::~WindowState() {
    notices.Listeners().Detach(noticePrinter_);
    inbox.Listeners().Detach(eventLogView_);
    model.running.Listeners().Detach(modelView_);
    model.answering.Listeners().Detach(modelView_);
    model.settings.Listeners().Detach(modelView_);
    model.account.Listeners().Detach(accountView_);
}

void WindowState::BindSetting(TextControl& box, domain::Setting setting) {
    // A text the setting cannot parse publishes SettingRefused with the raw text and returns
    // nullopt. Otherwise the value is stored in the model and returned re-rendered by to_string,
    // so the box shows the number as parsed.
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

TextControl& WindowState::NumberBox(domain::Setting setting) {
    switch (setting) {
        case domain::Setting::GroupInterval:
            return groupInterval;
        case domain::Setting::GroupRounds:
            return groupCycles;
        case domain::Setting::FriendInterval:
            return friendInterval;
        case domain::Setting::FriendRounds:
            // FriendRounds breaks out to the final return, which also serves any value outside the
            // enumerators.
            break;
    }
    return friendCycles;
}

void WindowState::ModelView::OnAnsweringChanged(domain::AnsweringState /*state*/) {
    // The button is enabled whenever answering is not running, that is, while off or held. Like
    // the other handlers, this one ignores its argument and rereads the model.
    window_.startButtonEnabled.Show(window_.model.running.Answering() !=
                                    domain::AnsweringState::Running);
}

void WindowState::ModelView::OnWorkChanged(domain::Work work, bool /*on*/) {
    const domain::Running& running = window_.model.running;
    // Only the control for the work that changed is refreshed, from the model's current on flag.
    if (work == domain::Work::GroupBroadcast)
        window_.groupBroadcastOn.Show(running.IsOn(domain::Work::GroupBroadcast));
    if (work == domain::Work::FriendBroadcast)
        window_.friendBroadcastOn.Show(running.IsOn(domain::Work::FriendBroadcast));
}

void WindowState::ModelView::OnAutoAcceptChanged(bool /*on*/) {
    window_.autoAcceptFriends.Show(window_.model.answering.AutoAccept());
}

void WindowState::ModelView::OnGreetingChanged(const std::string& /*greeting*/) {
    window_.greeting.Show(window_.model.answering.Greeting());
}

void WindowState::ModelView::OnNumberChanged(domain::Setting setting, std::int64_t /*value*/) {
    window_.NumberBox(setting).Show(std::to_string(window_.model.settings.Get(setting)));
}

void WindowState::ModelView::OnAutoRemarkChanged(domain::BroadcastList list, bool /*on*/) {
    (list == domain::BroadcastList::Group ? window_.groupAutoRemark : window_.friendAutoRemark)
        .Show(window_.model.settings.AutoRemark(list));
}

// The arguments passed below are placeholders: each handler reads the current value from the
// model, so this pushes every model value into its control once.
void WindowState::ModelView::ShowAll() {
    OnAnsweringChanged(window_.model.running.Answering());
    OnWorkChanged(domain::Work::GroupBroadcast, false);
    OnWorkChanged(domain::Work::FriendBroadcast, false);
    OnAutoAcceptChanged(false);
    OnGreetingChanged({});
    for (const domain::Setting setting :
         {domain::Setting::GroupInterval, domain::Setting::GroupRounds,
          domain::Setting::FriendInterval, domain::Setting::FriendRounds})
        OnNumberChanged(setting, 0);
    OnAutoRemarkChanged(domain::BroadcastList::Group, false);
    OnAutoRemarkChanged(domain::BroadcastList::Friend, false);
}

void WindowState::AccountView::OnAccountNameChanged(const std::string& name) {
    // No account (signed out): the label asks for the scan again, as at the start.
    window_.accountLabel.Set(name.empty() ? std::string(kScanHintText) : name);
}

void WindowState::AccountView::OnPictureChanged(const std::string& imageBytes) {
    window_.picture.Set(imageBytes);
}

void WindowState::NoticePrinter::OnNotice(const domain::Notice& notice) {
    // NoticeLine formats the notice, and the line is appended to the prompt box.
    prompt_.Append(NoticeLine(notice));
}

Control* WindowState::Find(std::string_view layoutName) const {
    // A linear scan in controls_ order; the first name match wins, and nullptr means no control
    // has that name.
    for (Control* control : controls_)
        if (control->Name() == layoutName) return control;
    return nullptr;
}

}  // namespace wxp::views
