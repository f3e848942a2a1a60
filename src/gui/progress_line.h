#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <optional>

#include "data/clock.h"
#include "domain/running.h"
#include "marketing/broadcast_events.h"

class QLabel;
class QTimer;

namespace wxp::gui {

// A progress text laid out for a narrow label: lines of at most `width` pixels, broken only
// between phrases (" · ") and after a clause's comma or colon, never inside a phrase. The face
// of `font` shrinks (to 9 pixels at least) until every piece fits; a piece too wide even then
// is elided (the label's tooltip holds the whole text).
struct FittedText {
    QString lines;  // joined by '\n'
    QFont font;
};
FittedText FitProgressText(const QString& text, QFont font, int width);

// Keeps a broadcast page's progress label in step with its broadcast. Progress events come on
// the broadcast's worker thread and are handed to the window's thread as queued calls; while a
// phase waits, the label counts down once a second from the last event's resumeAt.
class ProgressLine final : public QObject, public marketing::BroadcastListener {
    Q_OBJECT
  public:
    ProgressLine(QLabel* label, Clock& clock, QObject* parent = nullptr);

    // Any thread.
    void OnBroadcastProgress(const marketing::BroadcastProgress& progress) override;

    // Window's thread: shows `progress` and counts down while it waits.
    void Show(const marketing::BroadcastProgress& progress);
    // Window's thread: recomputes the text from the last event and the clock.
    void Refresh();
    bool CountingDown() const;
    // Window's thread: the session as it stands now. Signed out, a run that waited for a time
    // says it waits for the next login instead.
    void SetSession(domain::SessionState session);
    // The last progress heard, as it came.
    const std::optional<marketing::BroadcastProgress>& Last() const { return last_; }

  signals:
    // The text changed or was counted down anew.
    void Refreshed();

  private:
    QLabel* label_;
    Clock& clock_;
    QTimer* ticker_;
    std::optional<marketing::BroadcastProgress> last_;
    domain::SessionState session_ = domain::SessionState::SignedIn;
    const QFont face_;  // the label's own, before any fitting
};

}  // namespace wxp::gui
