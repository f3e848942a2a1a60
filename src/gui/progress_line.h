#pragma once

#include <QObject>
#include <optional>

#include "data/clock.h"
#include "marketing/broadcast_events.h"

class QLabel;
class QTimer;

namespace wxp::gui {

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

  private:
    QLabel* label_;
    Clock& clock_;
    QTimer* ticker_;
    std::optional<marketing::BroadcastProgress> last_;
};

}  // namespace wxp::gui
