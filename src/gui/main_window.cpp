#include "gui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFont>
#include <QHeaderView>
#include <QMenu>
#include <QPromise>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTimer>
#include <QtConcurrent>
#include <memory>

#include "gui/contact_list_model.h"
#include "gui/content_editor.h"
#include "gui/content_list_model.h"
#include "gui/control_binder.h"
#include "gui/dialogs.h"
#include "gui/earlier_log_model.h"
#include "gui/flow_editor.h"
#include "gui/flow_list_model.h"
#include "gui/list_model.h"
#include "gui/marketing_actions.h"
#include "gui/opt_out_dialog.h"
#include "gui/pacing_dialog.h"
#include "gui/progress_line.h"
#include "gui/schedule_dialog.h"
#include "gui/screen_fit.h"
#include "gui/statistics_page.h"
#include "gui/status_line.h"
#include "gui/stretch.h"
#include "gui/tray.h"
#include "views/event_log_row.h"
#include "views/refusal_text.h"
#include "views/risk_text.h"
#include "views/status_text.h"
#include "views/window_state.h"

namespace wxp::gui {

namespace {

// Said once in the prompt box when minimising cannot hide the window to a tray.
const char kNoTrayLine[] = "没有系统托盘，窗口最小化后不会隐藏，请从任务栏恢复\r\n";

const char kExportAction[] = "导出为 CSV…";
const char kExportedText[] = "导出成功：%1";
const char kExportFailedText[] = "导出失败，文件无法写入：%1";

// "历史记录-2024-12-05.csv": a name that tells one day's export from another's.
QString ProposedExportName(std::chrono::system_clock::time_point now) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return QStringLiteral("历史记录-%1.csv")
        .arg(QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd")));
}

}  // namespace

MainWindow::MainWindow(views::WindowState& state, MarketingActions& actions, Dialogs& dialogs,
                       MainWindowHooks hooks, MainWindowOptions options, QWidget* parent)
    : QWidget(parent),
      state_(state),
      actions_(actions),
      dialogs_(dialogs),
      hooks_(std::move(hooks)),
      clock_(options.clock != nullptr ? *options.clock : SystemClock()) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(options.appTitle);
    // The title says what runs; the dialogs' captions keep the program's name.
    setProperty(kAppTitleProperty, options.appTitle);
    // The layout's absolute places were drawn for a 12-pixel CJK face.
    setFont(WindowFace());
    // Opens at the layout's size; larger, the lists and the log take the room (see
    // BuildMainWindowLayout), smaller would cut controls off.
    resize(kMainWindowWidth, kMainWindowHeight);
    setMinimumSize(kMainWindowWidth, kMainWindowHeight);
    move(50, 50);

    controls_ = BuildMainWindowLayout(this);

    const auto bindContacts = [this](QTableView* view, domain::ContactList& list,
                                     const QString& nameTitle, const QString& hiddenTitle) {
        auto* model = new ContactListModel(list, nameTitle, hiddenTitle, this);
        BindContactView(view, model);
        contactModels_.push_back(model);
    };
    flowModel_ = new FlowListModel(state_.model.flows, this);
    BindFlowView(controls_.flowList, flowModel_);
    bindContacts(controls_.group.targets, state_.model.groups, QStringLiteral("群名称"),
                 QStringLiteral(" "));
    groupContents_ = new ContentListModel(state_.model.groupContents, this);
    BindContentView(controls_.group.contents, groupContents_);
    bindContacts(controls_.friends.targets, state_.model.friends, QStringLiteral("好友名称"),
                 QString());
    friendContents_ = new ContentListModel(state_.model.friendContents, this);
    BindContentView(controls_.friends.contents, friendContents_);
    // The contact lists' names take all the room a wider window gives them.
    GrowColumnsWithView(controls_.group.targets, {{1, 1.0}});
    GrowColumnsWithView(controls_.friends.targets, {{1, 1.0}});
    BindEventLog();

    binder_ = new ControlBinder(state_, this);
    binder_->SetGates(
        [this](const views::TextControl& box, const QString& text) {
            return AdmitSetting(box, text);
        },
        [this](const views::BoolControl& box, bool ticked) { return AdmitTick(box, ticked); });
    connect(binder_, &ControlBinder::CheckBoxClicked, this,
            [this](const views::BoolControl* box, bool ticked) {
                if (box == &state_.groupBroadcastOn && hooks_.groupBroadcastClicked)
                    hooks_.groupBroadcastClicked(ticked);
                if (box == &state_.friendBroadcastOn && hooks_.friendBroadcastClicked)
                    hooks_.friendBroadcastClicked(ticked);
            });

    const bool trayAvailable =
        options.trayAvailable.value_or(QSystemTrayIcon::isSystemTrayAvailable());
    const QString trayHeading = options.appTitle + QStringLiteral("后台运行中");
    tray_ = new TrayController(
        this, trayHeading,
        {[this] { ShowRestored(); }, [this] { hide(); }, [this] { RequestClose(); },
         hooks_.pacing && hooks_.setPacing ? std::function<void()>([this] { OpenPacingDialog(); })
                                           : nullptr,
         hooks_.schedule && hooks_.setSchedule
             ? std::function<void()>([this] { OpenScheduleDialog(); })
             : nullptr},
        trayAvailable);
    WireButtons();
    WireEventLogMenu();
    WireSchedulesAndOptOuts(options.optOuts);

    Clock& clock = clock_;
    groupProgress_ = new ProgressLine(controls_.groupProgress, clock, this);
    friendProgress_ = new ProgressLine(controls_.friendProgress, clock, this);
    statistics_ = new StatisticsPage(hooks_.readStatistics, controls_.statisticsPage);
    status_ = new StatusLine(state_.model, clock_,
                             {controls_.statusLine, this, tray_, groupProgress_, friendProgress_,
                              options.appTitle, trayHeading},
                             this);
}

void MainWindow::BindEventLog() {
    // The event log only grows, up to a million rows: read in place, never copied.
    auto* live = new ListModel(state_.eventLog, state_.observers, ListModel::Source::Live, this);
    models_.push_back(live);
    earlierLog_ = new EarlierLogModel(*live, this);
    auto* rows = new EventLogRows(earlierLog_, live, clock_, this);
    BindListView(controls_.eventLog, live, rows);
    // The time comes first, as a log's does; the model keeps it last so that every other
    // column keeps the core list's index.
    QTableView* view = controls_.eventLog;
    view->horizontalHeader()->moveSection(rows->TimeColumn(), 0);
    view->setColumnWidth(rows->TimeColumn(),
                         view->fontMetrics().horizontalAdvance(QStringLiteral("00-00 00:00")) + 12);
    // A wider window shows more of the names, messages and replies.
    GrowColumnsWithView(view, {{views::EventLogRow::kName, 0.3},
                               {views::EventLogRow::kContent, 0.35},
                               {views::EventLogRow::kDetail, 0.35}});
    if (!hooks_.readEarlierLog) return;
    using Earlier = std::optional<std::vector<domain::KeptEvent>>;
    earlierWatcher_ = new QFutureWatcher<Earlier>(this);
    connect(earlierWatcher_, &QFutureWatcher<Earlier>::finished, this, [this] {
        readingEarlier_ = false;
        const QFuture<Earlier> future = earlierWatcher_->future();
        if (future.resultCount() == 0) return;
        Earlier events = future.result();
        if (events) earlierLog_->Show(std::move(*events));
    });
    readingEarlier_ = true;
    earlierWatcher_->setFuture(
        QtConcurrent::run([read = hooks_.readEarlierLog] { return read(); }));
}

bool MainWindow::ReadingEarlierLog() const {
    return readingEarlier_;
}

ProgressLine& MainWindow::Progress(marketing::BroadcastList list) const {
    return list == marketing::BroadcastList::Group ? *groupProgress_ : *friendProgress_;
}

// A read still running is waited for (well under a second): its hook may refer to what the
// owner frees next.
MainWindow::~MainWindow() {
    if (earlierWatcher_ != nullptr) earlierWatcher_->waitForFinished();
}

void MainWindow::OpenPacingDialog() {
    if (!hooks_.pacing || !hooks_.setPacing) return;
    // One at a time: a second click brings the open one forward.
    if (pacingDialog_ && pacingDialog_->isVisible()) {
        pacingDialog_->raise();
        pacingDialog_->activateWindow();
        return;
    }
    auto* dialog = new PacingDialog(hooks_.pacing(), this);
    pacingDialog_ = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this,
            [this, dialog] { hooks_.setPacing(dialog->Settings()); });
    dialog->open();
}

void MainWindow::WireSchedulesAndOptOuts(marketing::OptOutList* optOuts) {
    for (QPushButton* button : {controls_.group.schedule, controls_.friends.schedule})
        connect(button, &QPushButton::clicked, this, &MainWindow::OpenScheduleDialog);
    QPushButton* count = controls_.friendOptOuts;
    count->setEnabled(optOuts != nullptr);
    if (optOuts == nullptr) return;
    optOutWatch_ = new OptOutWatch(*optOuts, this);
    connect(optOutWatch_, &OptOutWatch::CountChanged, count, [count](int people) {
        count->setText(OptOutCountText(static_cast<std::size_t>(people)));
    });
    count->setText(OptOutCountText(optOuts->Count()));
    connect(count, &QPushButton::clicked, this, &MainWindow::OpenOptOutDialog);
}

void MainWindow::OpenScheduleDialog() {
    if (!hooks_.schedule || !hooks_.setSchedule) return;
    if (scheduleDialog_ && scheduleDialog_->isVisible()) {
        scheduleDialog_->raise();
        scheduleDialog_->activateWindow();
        return;
    }
    auto* dialog = new ScheduleDialog(hooks_.schedule(marketing::BroadcastList::Group),
                                      hooks_.schedule(marketing::BroadcastList::Friend), this);
    scheduleDialog_ = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        for (const auto list : {marketing::BroadcastList::Group, marketing::BroadcastList::Friend})
            hooks_.setSchedule(list, dialog->Schedule(list));
    });
    dialog->open();
}

void MainWindow::OpenOptOutDialog() {
    if (optOutWatch_ == nullptr) return;
    if (optOutDialog_ && optOutDialog_->isVisible()) {
        optOutDialog_->raise();
        optOutDialog_->activateWindow();
        return;
    }
    auto* dialog = new OptOutDialog(*optOutWatch_, dialogs_, this);
    optOutDialog_ = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void MainWindow::WireButtons() {
    connect(controls_.startButton, &QPushButton::clicked, this, [this] {
        if (hooks_.startAutoReply) hooks_.startAutoReply();
    });
    connect(controls_.stopButton, &QPushButton::clicked, this, [this] {
        if (hooks_.stopAutoReply) hooks_.stopAutoReply();
    });

    connect(controls_.addFlow, &QPushButton::clicked, this, &MainWindow::OpenFlowEditor);
    // Any double click on the flow list opens the editor: on a row it changes that row, on the
    // empty part (which clears the selection) it adds.
    controls_.flowList->viewport()->installEventFilter(this);
    connect(controls_.deleteFlow, &QPushButton::clicked, this, &MainWindow::DeleteSelectedFlow);
    connect(controls_.deleteAllFlows, &QPushButton::clicked, this, &MainWindow::DeleteAllFlows);
    connect(controls_.moveFlowUp, &QPushButton::clicked, this, [this] { MoveSelectedFlow(-1); });
    connect(controls_.moveFlowDown, &QPushButton::clicked, this, [this] { MoveSelectedFlow(1); });

    const auto wirePage = [this](const MainWindowControls::BroadcastPage& page,
                                 domain::ContactList& targets, domain::BroadcastList table) {
        connect(page.tickAll, &QPushButton::clicked, this, [&targets] { targets.TickAll(); });
        connect(page.pacing, &QPushButton::clicked, this, &MainWindow::OpenPacingDialog);
        connect(page.invert, &QPushButton::clicked, this, [&targets] { targets.InvertTicks(); });
        connect(page.addContent, &QPushButton::clicked, this,
                [this, table] { OpenContentEditor(table); });
        connect(page.deleteContent, &QPushButton::clicked, this,
                [this, table] { DeleteSelectedContent(table); });
    };
    wirePage(controls_.group, state_.model.groups, domain::BroadcastList::Group);
    wirePage(controls_.friends, state_.model.friends, domain::BroadcastList::Friend);
}

void MainWindow::WireEventLogMenu() {
    if (!hooks_.exportHistory) return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("日志记录菜单"));
    exportAction_ = menu->addAction(QString::fromUtf8(kExportAction));
    connect(exportAction_, &QAction::triggered, this, &MainWindow::ExportHistory);
    QTableView* view = controls_.eventLog;
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
            [view, menu](const QPoint& at) { menu->popup(view->viewport()->mapToGlobal(at)); });

    exportWatcher_ = new QFutureWatcher<bool>(this);
    connect(exportWatcher_, &QFutureWatcher<bool>::finished, this, [this] {
        exportAction_->setEnabled(true);
        // An export whose answer never came (its promise went unkept) did not write the file.
        const QFuture<bool> future = exportWatcher_->future();
        const bool written = future.resultCount() > 0 && future.result();
        dialogs_.Inform(this, QString::fromUtf8(written ? kExportedText : kExportFailedText)
                                  .arg(QDir::toNativeSeparators(exportFile_)));
    });
}

void MainWindow::ExportHistory() {
    if (!exportAction_->isEnabled()) return;
    const QString file = dialogs_.SaveFile(this, QString::fromUtf8(kCsvFileFilter),
                                           QStringLiteral("csv"), ProposedExportName(clock_.Now()));
    if (file.isEmpty()) return;
    exportFile_ = file;
    exportAction_->setEnabled(false);
    // The promise carries the answer across threads and outlives the window if it must: a
    // window closed meanwhile has taken its watcher along, and the answer goes nowhere.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    exportWatcher_->setFuture(promise->future());
    hooks_.exportHistory(file.toStdString(), [promise](bool written) {
        promise->addResult(written);
        promise->finish();
    });
}

void MainWindow::FlushPending() {
    for (ListModel* model : models_) model->Flush();
    for (ContactListModel* model : contactModels_) model->Flush();
    flowModel_->Flush();
    groupContents_->Flush();
    friendContents_->Flush();
    binder_->FlushPrompt();
    // Control values travel as single queued calls; let them through too.
    QCoreApplication::sendPostedEvents(binder_, QEvent::MetaCall);
}

void MainWindow::ShowRestored() {
    // Back where it was, not centred: the demo's phone sits beside it, and a window that jumps
    // would land on top of it.
    const QPoint was = pos();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    if (!isMaximized()) {
        move(was);
        FitWindowOnScreen(this);
    }
    raise();
    activateWindow();
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized()) return;
    if (tray_->IsAvailable()) {
        // Hiding inside the state change itself confuses some window managers; do it next.
        QTimer::singleShot(0, this, [this] {
            if (isMinimized()) hide();
        });
    } else if (!noTrayReported_) {
        noTrayReported_ = true;
        state_.AppendPrompt(kNoTrayLine);
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == controls_.flowList->viewport() && event->type() == QEvent::MouseButtonDblClick)
        // After the view has handled the clicks, so the selection is the double-clicked row.
        QTimer::singleShot(0, this, &MainWindow::OpenFlowEditor);
    return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (quitting_ || RequestClose()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void MainWindow::CloseNow() {
    Quit();
}

bool MainWindow::RequestClose() {
    if (quitting_) return true;
    const std::string question = views::CloseQuestion(status_->Facts());
    if (!question.empty()) {
        switch (dialogs_.AskClose(this, QString::fromStdString(question))) {
            case CloseChoice::Close:
                break;
            case CloseChoice::HideToTray:
                // Without a tray a hidden window could not be found again.
                if (tray_->IsAvailable()) {
                    hide();
                } else {
                    showMinimized();
                }
                return false;
            case CloseChoice::Cancel:
                return false;
        }
    }
    Quit();
    return true;
}

namespace {

// The setting a number box of the window shows, if it is one.
std::optional<domain::Setting> SettingOf(const views::WindowState& state,
                                         const views::TextControl& box) {
    if (&box == &state.groupInterval) return domain::Setting::GroupInterval;
    if (&box == &state.groupCycles) return domain::Setting::GroupRounds;
    if (&box == &state.friendInterval) return domain::Setting::FriendInterval;
    if (&box == &state.friendCycles) return domain::Setting::FriendRounds;
    return std::nullopt;
}

}  // namespace

bool MainWindow::AskAboutRisk(const std::string& question) {
    // Leaving the box for the question ends its editing once more; that repeat is not asked.
    if (askingRisk_) return false;
    askingRisk_ = true;
    const bool yes = dialogs_.Confirm(this, QString::fromStdString(question));
    askingRisk_ = false;
    return yes;
}

bool MainWindow::AdmitSetting(const views::TextControl& box, const QString& text) {
    const std::optional<domain::Setting> setting = SettingOf(state_, box);
    if (!setting) return true;
    // A value that cannot be used is refused by the box itself, with its reason; one that
    // changes nothing was asked about before, or is the layout's own.
    const std::optional<std::int64_t> value = domain::ParseSetting(*setting, text.toStdString());
    if (!value || *value == state_.model.settings.Get(*setting)) return true;
    const std::string question = views::RiskQuestion(*setting, *value);
    if (question.empty()) return true;
    if (!AskAboutRisk(question)) return false;
    riskTaken_[static_cast<std::size_t>(*setting)] = *value;
    return true;
}

bool MainWindow::AdmitTick(const views::BoolControl& box, bool ticked) {
    if (!ticked) return true;
    domain::BroadcastList list;
    if (&box == &state_.groupBroadcastOn) {
        list = domain::BroadcastList::Group;
    } else if (&box == &state_.friendBroadcastOn) {
        list = domain::BroadcastList::Friend;
    } else {
        return true;
    }
    const bool group = list == domain::BroadcastList::Group;
    const domain::Setting intervalSetting =
        group ? domain::Setting::GroupInterval : domain::Setting::FriendInterval;
    const domain::Setting roundsSetting =
        group ? domain::Setting::GroupRounds : domain::Setting::FriendRounds;
    const std::int64_t interval = state_.model.settings.Get(intervalSetting);
    const std::int64_t rounds = state_.model.settings.Get(roundsSetting);
    auto& intervalTaken = riskTaken_[static_cast<std::size_t>(intervalSetting)];
    auto& roundsTaken = riskTaken_[static_cast<std::size_t>(roundsSetting)];
    // What the user already said yes to in its box is not asked again.
    const std::string question = views::StartRiskQuestion(
        list, interval, rounds, intervalTaken != interval, roundsTaken != rounds);
    if (question.empty()) return true;
    if (!AskAboutRisk(question)) return false;
    intervalTaken = interval;
    roundsTaken = rounds;
    return true;
}

void MainWindow::Quit() {
    if (quitting_) return;
    quitting_ = true;
    if (hooks_.quit)
        hooks_.quit();
    else
        QCoreApplication::quit();
}

namespace {

// The view's selected row (its current one, when selected): the index of the item it shows.
std::optional<std::size_t> SelectedRow(const QTableView* view) {
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return static_cast<std::size_t>(rows.first().row());
}

}  // namespace

bool MainWindow::Said(const EditResult& result) {
    if (result.refusal != domain::Refusal::None) {
        const std::string_view why = views::RefusalText(result.refusal);
        dialogs_.Inform(this, QString::fromUtf8(why.data(), static_cast<qsizetype>(why.size())));
    }
    return result.Done();
}

void MainWindow::OpenFlowEditor() {
    std::optional<FlowToEdit> edited;
    if (const auto row = SelectedRow(controls_.flowList)) {
        if (auto flow = flowModel_->FlowAt(static_cast<int>(*row)))
            edited = FlowToEdit{*row, std::move(*flow)};
    }
    auto* editor = new FlowEditor(std::move(edited), state_.model.groups, actions_, dialogs_, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // Modal without a nested event loop: the window's thread keeps running its own events.
    editor->setWindowModality(Qt::ApplicationModal);
    editor->show();
}

void MainWindow::OpenContentEditor(domain::BroadcastList table) {
    auto* editor = new ContentEditor(table, actions_, dialogs_, this);
    editor->SetPreviewTargets(table == domain::BroadcastList::Group ? state_.model.groups
                                                                    : state_.model.friends);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setWindowModality(Qt::ApplicationModal);
    editor->show();
}

void MainWindow::DeleteSelectedFlow() {
    // With no row selected there is nothing to delete, and nothing to report as deleted.
    const auto row = SelectedRow(controls_.flowList);
    if (!row) return;
    if (!dialogs_.Confirm(this, QString::fromUtf8(kConfirmDeleteText))) return;
    if (Said(actions_.RemoveFlow(*row))) dialogs_.Inform(this, QString::fromUtf8(kDeletedText));
}

void MainWindow::DeleteAllFlows() {
    if (!dialogs_.Confirm(this, QString::fromUtf8(kConfirmDeleteAllText))) return;
    Said(actions_.RemoveAllFlows());
}

void MainWindow::MoveSelectedFlow(int step) {
    const auto row = SelectedRow(controls_.flowList);
    if (!row) return;
    const auto to = static_cast<std::ptrdiff_t>(*row) + step;
    if (to < 0 || to >= flowModel_->rowCount()) return;
    if (!Said(actions_.MoveFlow(*row, static_cast<std::size_t>(to)))) return;
    // The moved row takes its selection along once the view hears of the move.
    flowModel_->Flush();
    controls_.flowList->setCurrentIndex(flowModel_->index(static_cast<int>(to), 0));
}

void MainWindow::DeleteSelectedContent(domain::BroadcastList table) {
    const QTableView* view = table == domain::BroadcastList::Group ? controls_.group.contents
                                                                   : controls_.friends.contents;
    const auto row = SelectedRow(view);
    if (!row) return;
    if (!dialogs_.Confirm(this, QString::fromUtf8(kConfirmDeleteText))) return;
    if (Said(actions_.RemoveContent(table, *row)))
        dialogs_.Inform(this, QString::fromUtf8(kDeletedText));
}

}  // namespace wxp::gui
