#include "gui/progress_line.h"

#include <QLabel>
#include <QTimer>

#include "marketing/broadcast_progress_text.h"

namespace wxp::gui {

ProgressLine::ProgressLine(QLabel* label, Clock& clock, QObject* parent)
    : QObject(parent), label_(label), clock_(clock), ticker_(new QTimer(this)) {
    ticker_->setInterval(1000);
    connect(ticker_, &QTimer::timeout, this, &ProgressLine::Refresh);
}

void ProgressLine::OnBroadcastProgress(const marketing::BroadcastProgress& progress) {
    // The listener is detached before this object goes, and a call queued for an object that is
    // gone is dropped by Qt, so `this` is safe as the context.
    QMetaObject::invokeMethod(
        this, [this, progress] { Show(progress); }, Qt::QueuedConnection);
}

void ProgressLine::Show(const marketing::BroadcastProgress& progress) {
    last_ = progress;
    if (marketing::PhaseCountsDown(progress.phase)) {
        if (!ticker_->isActive()) ticker_->start();
    } else {
        ticker_->stop();
    }
    Refresh();
}

void ProgressLine::Refresh() {
    if (!last_) return;
    label_->setText(QString::fromStdString(marketing::ProgressText(*last_, clock_.Now())));
}

bool ProgressLine::CountingDown() const {
    return ticker_->isActive();
}

}  // namespace wxp::gui
