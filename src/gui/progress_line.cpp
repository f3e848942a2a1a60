#include "gui/progress_line.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTimer>

#include "views/broadcast_progress_text.h"

namespace wxp::gui {

namespace {

constexpr int kSmallestPixels = 9;

// The pieces a line may be made of: the phrases, each cut after its clause punctuation.
QStringList Pieces(const QString& text) {
    QStringList pieces;
    for (const QString& phrase : text.split(QStringLiteral(" · "), Qt::SkipEmptyParts)) {
        QString piece;
        for (const QChar c : phrase) {
            piece += c;
            if (c == u'，' || c == u'：') {
                pieces << piece;
                piece.clear();
            }
        }
        if (!piece.isEmpty()) pieces << piece;
        // A phrase starts a line of its own.
        pieces.last().append(QChar(u'\n'));
    }
    return pieces;
}

}  // namespace

FittedText FitProgressText(const QString& text, QFont font, int width) {
    const QStringList pieces = Pieces(text);
    int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    for (;; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        bool fits = true;
        for (const QString& piece : pieces)
            fits = fits && metrics.horizontalAdvance(piece.trimmed()) <= width;
        if (!fits && pixels > kSmallestPixels) continue;
        // Pieces of one phrase share a line while they fit in it.
        QStringList lines;
        QString line;
        const auto flush = [&] {
            lines << metrics.elidedText(line, Qt::ElideRight, width);
            line.clear();
        };
        for (const QString& piece : pieces) {
            const QString bare = piece.trimmed();
            if (!line.isEmpty() && metrics.horizontalAdvance(line + bare) > width) flush();
            line += bare;
            if (piece.endsWith(QChar(u'\n'))) flush();
        }
        return {lines.join(QChar(u'\n')), font};
    }
}

ProgressLine::ProgressLine(QLabel* label, Clock& clock, QObject* parent)
    : QObject(parent),
      label_(label),
      clock_(clock),
      ticker_(new QTimer(this)),
      face_(label->font()) {
    // The lines are broken here, between phrases; the label must not break them again.
    label_->setWordWrap(false);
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
    if (views::PhaseCountsDown(progress.phase)) {
        if (!ticker_->isActive()) ticker_->start();
    } else {
        ticker_->stop();
    }
    Refresh();
}

void ProgressLine::Refresh() {
    if (!last_) return;
    const QString text = QString::fromStdString(
        views::ProgressText(views::ProgressInSession(*last_, session_), clock_.Now()));
    const FittedText fitted = FitProgressText(text, face_, label_->width());
    label_->setFont(fitted.font);
    label_->setText(fitted.lines);
    // The whole line, as one, for whoever wants it without the breaks.
    label_->setToolTip(text);
    emit Refreshed();
}

void ProgressLine::SetSession(domain::SessionState session) {
    if (session == session_) return;
    session_ = session;
    Refresh();
}

bool ProgressLine::CountingDown() const {
    return ticker_->isActive();
}

}  // namespace wxp::gui
