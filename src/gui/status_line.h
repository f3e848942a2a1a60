#pragma once

#include <QObject>
#include <QString>
#include <atomic>

#include "data/clock.h"
#include "domain/model.h"
#include "views/status_text.h"

class QLabel;
class QWidget;

namespace wxp::gui {

class ProgressLine;
class TrayController;

// Says what runs, at all times, in three places: the window's status line "状态栏", its title
// and the tray's tooltip. Hears the model (the session, the account, answering, what is on, the
// inbox's counts) on any thread and shows it on the window's thread, one refresh for any number
// of changes heard meanwhile; each broadcast's progress comes from its page's progress line,
// which it also tells the session so that a signed-out page says so.
class StatusLine final : public QObject,
                         private domain::RunningListener,
                         private domain::AccountListener,
                         private domain::InboxListener {
    Q_OBJECT
  public:
    struct Shown {
        QLabel* label = nullptr;
        QWidget* window = nullptr;  // its title
        TrayController* tray = nullptr;
        ProgressLine* group = nullptr;
        ProgressLine* friends = nullptr;
        QString appTitle;
        QString trayHeading;  // the tooltip's first line
    };

    StatusLine(domain::Model& model, Clock& clock, Shown shown, QObject* parent = nullptr);
    ~StatusLine() override;

    // The facts as they stand now, the progresses included; the window's thread.
    views::StatusFacts Facts() const;
    // Shows the facts as they stand now; the window's thread. Runs by itself after a change.
    void Refresh();

  protected:
    // The line is fitted to its label's width again when that changes.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OnWorkChanged(domain::Work work, bool on) override;
    void OnAnsweringChanged(domain::AnsweringState state) override;
    void OnSessionChanged(domain::SessionState state) override;
    void OnAccountNameChanged(const std::string& name) override;
    void OnAppended(const std::vector<domain::InboxEntry>& entries) override;
    void OnChanged(domain::InboxChange change, const domain::InboxEntry& entry) override;
    // Any thread: one queued refresh, however many changes come before it runs.
    void Queue();

    domain::Model& model_;
    Clock& clock_;
    Shown shown_;
    std::atomic<bool> queued_{false};
    bool refreshing_ = false;  // a page told of the session refreshes, and that comes back here
    QString title_;            // the last title set, so that an unchanged one is not set again
};

}  // namespace wxp::gui
