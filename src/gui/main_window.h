#pragma once

#include <QFutureWatcher>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "data/clock.h"
#include "gui/main_window_layout.h"
#include "gui/marketing_actions.h"
#include "marketing/broadcast_events.h"
#include "marketing/broadcast_schedule.h"
#include "marketing/history_db.h"
#include "marketing/history_stats.h"
#include "marketing/marketing_store.h"
#include "marketing/pacing.h"

class QAction;

namespace wxp::views {
class WindowState;
class TextControl;
class BoolControl;
}  // namespace wxp::views

namespace wxp::marketing {
class OptOutList;
}

namespace wxp::gui {

class ControlBinder;
class Dialogs;
class EarlierLogModel;
class ContactListModel;
class ContentListModel;
class FlowListModel;
class ListModel;
class ProgressLine;
class StatisticsPage;
class PacingDialog;
class OptOutDialog;
class OptOutWatch;
class ScheduleDialog;
class StatusLine;
class TrayController;

// What the window starts in the rest of the program. The program layer sets these; an unset
// hook does nothing, except `quit`, which then ends the Qt event loop.
struct MainWindowHooks {
    std::function<void()> startAutoReply;  // 开始按钮
    std::function<void()> stopAutoReply;   // 停止
    // b_开启选择框 / c_开启选择框 clicked; the new tick is already in the window state.
    std::function<void(bool ticked)> groupBroadcastClicked;
    std::function<void(bool ticked)> friendBroadcastClicked;
    // The window was closed or "关闭" was chosen in the tray menu (and, while work ran, the user
    // said to close): end the program now.
    std::function<void()> quit;
    // "导出为 CSV…" in the event log's menu: starts writing the kept history to the file and
    // returns; `done` gets, on any thread, whether it was written. Unset: the menu offers nothing.
    std::function<void(const std::string& file, std::function<void(bool written)> done)>
        exportHistory;
    // Reads the kept history's counts for "运行统计"; runs on a pool thread, never on the
    // window's. Unset: the page says there is no history.
    std::function<std::optional<marketing::HistoryStats>()> readStatistics;
    // Reads the event-log rows that earlier runs kept, shown greyed above this run's; runs on a
    // pool thread, never on the window's. Unset or nothing: no earlier rows.
    std::function<std::optional<std::vector<domain::KeptEvent>>()> readEarlierLog;
    // "发送节奏…" (tray menu, both broadcast pages): the settings the dialog starts from, and
    // what to do with the ones the user confirmed. Unset: the dialog does not open.
    std::function<marketing::PacingSettings()> pacing;
    std::function<void(const marketing::PacingSettings&)> setPacing;
    // "定时…" (tray menu, both broadcast pages): a broadcast's start times, and what to do with
    // the ones the user confirmed (nullopt: "不定时"). Unset: the dialog does not open.
    std::function<std::optional<marketing::BroadcastSchedule>(marketing::BroadcastList)> schedule;
    std::function<void(marketing::BroadcastList,
                       const std::optional<marketing::BroadcastSchedule>&)>
        setSchedule;
};

struct MainWindowOptions {
    QString appTitle = QStringLiteral("wxpilot");
    // Whether a system tray can hold the icon; unset: ask Qt.
    std::optional<bool> trayAvailable;
    // The clock the broadcasts' resumeAt is counted on; null: the system clock.
    Clock* clock = nullptr;
    // The friends who opted out, counted on the friend page and listed by its "已退订 N 人";
    // null: the count stays at 0 and the list does not open.
    marketing::OptOutList* optOuts = nullptr;
};

// The main window: a thin view of the window state and its model. Lists are item models over the
// core's lists, the other controls mirror the core's values and write user edits straight back,
// and the buttons call the list commands (through `actions`) and the hooks. Minimising hides the
// window to the tray; closing it ends the program, after asking when work runs. A setting or a
// start that puts the account at risk (a short interval, endless rounds) is asked about first.
class MainWindow final : public QWidget {
    Q_OBJECT
  public:
    MainWindow(views::WindowState& state, MarketingActions& actions, Dialogs& dialogs,
               MainWindowHooks hooks, MainWindowOptions options = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    const MainWindowControls& Controls() const { return controls_; }
    TrayController& Tray() const { return *tray_; }
    // Attach these to the group / friend broadcast's events; detach before the window goes.
    ProgressLine& Progress(marketing::BroadcastList list) const;
    StatisticsPage& Statistics() const { return *statistics_; }
    StatusLine& Status() const { return *status_; }
    // True while the earlier rows of the event log are still being read.
    bool ReadingEarlierLog() const;

    // Made visible and restored from minimised, where it was before (on its screen).
    void ShowRestored();

    // Ends the program without asking (a stop signal: nobody is there to answer).
    void CloseNow();
    // Closes as the window's × and the tray's "关闭" do: when work runs, asks first whether to
    // close, hide to the tray or stay. True when the program is ending.
    bool RequestClose();

    // Applies every change the core has queued for the lists and controls. Runs by itself from
    // the event loop; tests call it to settle the window.
    void FlushPending();

  protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void WireButtons();
    void WireEventLogMenu();
    // The live event log under the earlier runs' rows, which come from a pool thread.
    void BindEventLog();
    // Asks for the file and starts the export; its result is said when it is done, and the
    // menu entry waits until then.
    void ExportHistory();
    // Opens "发送节奏" without a modal wait; its confirmed values go to the setPacing hook.
    void OpenPacingDialog();
    // "定时…" and the opt-out count and list.
    void WireSchedulesAndOptOuts(marketing::OptOutList* optOuts);
    void OpenScheduleDialog();
    void OpenOptOutDialog();
    void OpenFlowEditor();
    void OpenContentEditor(domain::BroadcastList table);
    void DeleteSelectedFlow();
    void DeleteAllFlows();
    // The selected flow `step` places down (up when negative), staying selected.
    void MoveSelectedFlow(int step);
    void DeleteSelectedContent(domain::BroadcastList table);
    // Says why an edit was refused; true when it was done. A store that refused has said so.
    bool Said(const EditResult& result);
    void Quit();
    // The question before a setting or a start that puts the account at risk; true to go on.
    bool AdmitSetting(const views::TextControl& box, const QString& text);
    bool AdmitTick(const views::BoolControl& box, bool ticked);
    bool AskAboutRisk(const std::string& question);

    views::WindowState& state_;
    MarketingActions& actions_;
    Dialogs& dialogs_;
    MainWindowHooks hooks_;
    Clock& clock_;
    MainWindowControls controls_;
    std::vector<ListModel*> models_;
    std::vector<ContactListModel*> contactModels_;
    FlowListModel* flowModel_ = nullptr;
    ContentListModel* groupContents_ = nullptr;
    ContentListModel* friendContents_ = nullptr;
    ControlBinder* binder_ = nullptr;
    TrayController* tray_ = nullptr;
    ProgressLine* groupProgress_ = nullptr;
    ProgressLine* friendProgress_ = nullptr;
    StatisticsPage* statistics_ = nullptr;
    StatusLine* status_ = nullptr;
    // Per setting (domain::Setting's order): the risky value the user last said to use.
    std::array<std::optional<std::int64_t>, 4> riskTaken_{};
    bool askingRisk_ = false;
    QAction* exportAction_ = nullptr;
    QFutureWatcher<bool>* exportWatcher_ = nullptr;
    QString exportFile_;  // the file of the export running or last run
    EarlierLogModel* earlierLog_ = nullptr;
    QFutureWatcher<std::optional<std::vector<domain::KeptEvent>>>* earlierWatcher_ = nullptr;
    QPointer<PacingDialog> pacingDialog_;
    QPointer<ScheduleDialog> scheduleDialog_;
    QPointer<OptOutDialog> optOutDialog_;
    OptOutWatch* optOutWatch_ = nullptr;
    bool readingEarlier_ = false;
    bool noTrayReported_ = false;
    bool quitting_ = false;
};

}  // namespace wxp::gui
