/*
 * Lets the user give the group list and the friend list each its own broadcast schedule (weekdays
 * plus start times) or none at all. The constructor builds one part per list from the schedule
 * passed in, group first and friends second, and each part's "不定时" box greys out its day boxes and
 * times field while ticked. Pressing OK runs accept, which checks both parts in order and keeps
 * the dialog open showing the first problem found. Schedule reads a part's controls as they stand,
 * normalising the times before handing days and times to BroadcastSchedule::Parse.
 */
#include "gui/schedule_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace wxp::gui {

namespace {

// Monday to Sunday; index d pairs with schedule->days[d] and with day number d + 1 in DaysKey.
constexpr std::array<const char*, 7> kDayCaptions{"周一", "周二", "周三", "周四",
                                                  "周五", "周六", "周日"};

// People type the times with the full-width comma of their input method as often as not.
QString NormalisedTimes(const QString& text) {
    QString times = text.trimmed();
    times.replace(QChar(0xFF0C), QLatin1Char(','));  // ，
    // So "09：30，20:00" becomes "09:30,20:00", the form ParseTimes and the split in Problem expect.
    times.replace(QChar(0xFF1A), QLatin1Char(':'));  // ：
    return times;
}

// "1,2,3,5": the ticked days as the [schedule] keys write them.
std::string DaysKey(const std::array<QCheckBox*, 7>& days) {
    // With Monday, Tuesday and Thursday ticked the key is "1,2,4"; with none ticked it is empty,
    // which Problem reports as an error.
    std::string key;
    for (std::size_t d = 0; d < days.size(); ++d) {
        if (!days[d]->isChecked()) continue;
        if (!key.empty()) key += ',';
        key += std::to_string(d + 1);
    }
    return key;
}

}  // namespace

ScheduleDialog::ScheduleDialog(const std::optional<marketing::BroadcastSchedule>& group,
                               const std::optional<marketing::BroadcastSchedule>& friends,
                               QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("定时"));
    setWindowTitle(QStringLiteral("定时"));
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral("到点开始一轮（须勾选开启群发），其余时间等待；"
                                           "间隔、发送节奏、静默时段照常。"),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    // The order matters: Of maps the group list to parts_[0] and any other list to parts_[1].
    BuildPart(parts_[0], group);
    BuildPart(parts_[1], friends);
    for (const Part& part : parts_) layout->addWidget(part.box);

    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("定时提示"));
    problem_->setWordWrap(true);
    layout->addWidget(problem_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ScheduleDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ScheduleDialog::reject);
    layout->addWidget(buttons);
}

void ScheduleDialog::BuildPart(Part& part,
                               const std::optional<marketing::BroadcastSchedule>& schedule) {
    part.box = new QGroupBox(QString::fromUtf8(part.caption), this);
    part.box->setObjectName(QString::fromUtf8(part.caption) + QStringLiteral("定时"));
    auto* grid = new QGridLayout(part.box);
    part.none = new QCheckBox(QStringLiteral("不定时"), part.box);
    part.none->setObjectName(QStringLiteral("不定时"));
    // Without a schedule the part opens ticked "不定时", with no day ticked and an empty times field.
    part.none->setChecked(!schedule.has_value());
    grid->addWidget(part.none, 0, 0, 1, 7);
    for (std::size_t d = 0; d < part.days.size(); ++d) {
        auto* day = new QCheckBox(QString::fromUtf8(kDayCaptions[d]), part.box);
        day->setObjectName(QString::fromUtf8(kDayCaptions[d]));
        day->setChecked(schedule && schedule->days[d]);
        part.days[d] = day;
        grid->addWidget(day, 1, static_cast<int>(d));
    }
    grid->addWidget(new QLabel(QStringLiteral("开始时间"), part.box), 2, 0);
    part.times = new QLineEdit(part.box);
    part.times->setObjectName(QStringLiteral("Times"));
    part.times->setPlaceholderText(QStringLiteral("09:30, 20:00"));
    // TimesKey writes the times back in the form this field is parsed from.
    if (schedule) part.times->setText(QString::fromStdString(schedule->TimesKey()));
    grid->addWidget(part.times, 2, 1, 1, 6);

    // The lambda holds a reference to an element of parts_, a member of this dialog, which is also
    // the connection's context, so the reference lives as long as the connection.
    const auto follow = [&part] {
        const bool on = !part.none->isChecked();
        for (QCheckBox* day : part.days) day->setEnabled(on);
        part.times->setEnabled(on);
    };
    connect(part.none, &QCheckBox::toggled, this, follow);
    // Run once so the controls' enabled state matches the initial tick before any toggle.
    follow();
}

const ScheduleDialog::Part& ScheduleDialog::Of(marketing::BroadcastList list) const {
    return parts_[list == marketing::BroadcastList::Group ? 0 : 1];
}

QString ScheduleDialog::Problem(const Part& part) const {
    // A part set to no schedule has nothing to check and never blocks OK.
    if (part.none->isChecked()) return {};
    const QString who = QString::fromUtf8(part.caption);
    if (DaysKey(part.days).empty())
        return QStringLiteral("%1：请至少选择一天，或选“不定时”").arg(who);
    const QString times = NormalisedTimes(part.times->text());
    if (times.isEmpty()) return QStringLiteral("%1：请填写开始时间，例如 09:30, 20:00").arg(who);
    // Piece by piece, so that the message names the one that does not read.
    for (const QString& piece : times.split(QLatin1Char(','))) {
        // Each comma-separated piece goes to ParseTimes alone, so one bad entry among good ones is
        // still caught and quoted.
        if (!marketing::BroadcastSchedule::ParseTimes(piece.trimmed().toStdString()))
            return QStringLiteral("%1：开始时间“%2”写法不对，应为 HH:MM，例如 09:30, 20:00")
                .arg(who, piece.trimmed());
    }
    return {};
}

std::optional<marketing::BroadcastSchedule> ScheduleDialog::Schedule(
    marketing::BroadcastList list) const {
    const Part& part = Of(list);
    if (part.none->isChecked()) return std::nullopt;
    return marketing::BroadcastSchedule::Parse(DaysKey(part.days),
                                               NormalisedTimes(part.times->text()).toStdString());
}

void ScheduleDialog::accept() {
    for (const Part& part : parts_) {
        // The group part is checked before the friends part; only the first problem is shown,
        // replacing any earlier message.
        if (const QString problem = Problem(part); !problem.isEmpty()) {
            problem_->setText(problem);
            // Focus goes to that part's times field, whichever check failed.
            part.times->setFocus();
            return;
        }
    }
    // Reached only when both parts pass Problem, so the dialog closes as accepted.
    QDialog::accept();
}

}  // namespace wxp::gui
