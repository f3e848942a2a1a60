/*
 * Shows the model's state on the window's status label, its title and the tray tooltip. Model
 * listeners may fire on any thread, and each one only calls Queue. Queue posts at most one queued
 * Refresh until that Refresh runs and clears queued_. Refresh first passes the session to both
 * progress lines, then gathers the facts, with each page's last progress, and writes the three
 * places. A label resize or a progress line's Refreshed signal also calls Refresh directly.
 */
#include "gui/status_line.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

#include "gui/progress_line.h"
#include "gui/tray.h"

namespace wxp::gui {

namespace {

QString FromStd(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

StatusLine::StatusLine(domain::Model& model, Clock& clock, Shown shown, QObject* parent)
    : QObject(parent), model_(model), clock_(clock), shown_(std::move(shown)) {
    for (ProgressLine* line : {shown_.group, shown_.friends}) {
        // A page's countdown is the status line's too.
        if (line != nullptr) connect(line, &ProgressLine::Refreshed, this, &StatusLine::Refresh);
    }
    if (shown_.label != nullptr) shown_.label->installEventFilter(this);
    // Attached to three listener lists here; the destructor detaches them in reverse order before
    // the object goes.
    model_.running.Listeners().Attach(*this);
    model_.account.Listeners().Attach(*this);
    model_.inbox.Listeners().Attach(*this);
    Refresh();
}

StatusLine::~StatusLine() {
    model_.inbox.Listeners().Detach(*this);
    model_.account.Listeners().Detach(*this);
    model_.running.Listeners().Detach(*this);
}

views::StatusFacts StatusLine::Facts() const {
    views::StatusFacts facts = views::StatusOf(model_);
    if (shown_.group != nullptr) facts.group.progress = shown_.group->Last();
    if (shown_.friends != nullptr) facts.friends.progress = shown_.friends->Last();
    return facts;
}

void StatusLine::Refresh() {
    if (refreshing_) return;
    refreshing_ = true;
    // queued_ is cleared before the facts are read, so a change heard during this refresh posts
    // another one rather than being lost.
    queued_ = false;
    const domain::SessionState session = model_.running.Session();
    // The pages first: their lines are part of the facts.
    for (ProgressLine* line : {shown_.group, shown_.friends})
        if (line != nullptr) line->SetSession(session);

    refreshing_ = false;
    const views::StatusFacts facts = Facts();
    const auto now = clock_.Now();
    if (QLabel* label = shown_.label) {
        const QFontMetrics metrics(label->font());
        const int room = label->contentsRect().width();
        QString text = FromStd(views::StatusLine(facts, now));
        // The full line is tried first and the short form only if it is too wide. Whatever is
        // still too wide is elided at the right.
        if (metrics.horizontalAdvance(text) > room)
            text = FromStd(views::StatusLine(facts, now, views::StatusLength::Short));
        label->setText(metrics.elidedText(text, Qt::ElideRight, room));
        label->setToolTip(FromStd(views::StatusTip(shown_.appTitle.toStdString(), facts, now)));
    }
    if (shown_.window != nullptr) {
        const QString title = FromStd(views::StatusTitle(shown_.appTitle.toStdString(), facts));
        // The title is set only when it differs from the last one set.
        if (title != title_) {
            title_ = title;
            shown_.window->setWindowTitle(title);
        }
    }
    if (shown_.tray != nullptr)
        shown_.tray->SetToolTip(
            FromStd(views::StatusTip(shown_.trayHeading.toStdString(), facts, now)));
}

bool StatusLine::eventFilter(QObject* watched, QEvent* event) {
    if (watched == shown_.label && event->type() == QEvent::Resize) Refresh();
    return QObject::eventFilter(watched, event);
}

void StatusLine::Queue() {
    // exchange returns the previous value, so only the first change since the last Refresh posts a
    // call.
    if (queued_.exchange(true)) return;
    // Detached before this object goes; a call queued for an object that is gone is dropped.
    QMetaObject::invokeMethod(this, &StatusLine::Refresh, Qt::QueuedConnection);
}

void StatusLine::OnWorkChanged(domain::Work, bool) {
    Queue();
}
void StatusLine::OnAnsweringChanged(domain::AnsweringState) {
    Queue();
}
void StatusLine::OnSessionChanged(domain::SessionState) {
    Queue();
}
void StatusLine::OnAccountNameChanged(const std::string&) {
    Queue();
}
void StatusLine::OnAppended(const std::vector<domain::InboxEntry>&) {
    Queue();
}
void StatusLine::OnChanged(domain::InboxChange, const domain::InboxEntry&) {
    Queue();
}

}  // namespace wxp::gui
