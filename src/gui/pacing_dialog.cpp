/*
 * Edits pacing settings in a form and reads the edited values back. The constructor fills one
 * field per setting from the settings passed in and keeps a copy as original_; Settings() starts
 * from that copy and overwrites each field's member, so members without a field pass through
 * unchanged. accept() refuses to close while the quiet-hours text is non-empty and does not parse,
 * and shows the expected format in the label under the form.
 */
#include "gui/pacing_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace wxp::gui {

namespace {

// One row per daily cap, in the order the form shows them; each action's field is stored in
// limits_ at its enum value, the index Settings() uses for dailyLimits.
constexpr std::pair<marketing::PacedAction, const char*> kCaps[] = {
    {marketing::PacedAction::Text, "每天最多发送文字"},
    {marketing::PacedAction::Picture, "每天最多发送图片"},
    {marketing::PacedAction::Invite, "每天最多邀请入群"},
    {marketing::PacedAction::Remark, "每天最多修改备注"},
    {marketing::PacedAction::Accept, "每天最多同意好友"},
};

// The range is set before the value, so a stored value outside it is clamped: a jitter of 150
// would show as 100.
QSpinBox* NumberField(QWidget* parent, const QString& name, int minimum, int maximum, int value,
                      const QString& suffix = {}) {
    auto* field = new QSpinBox(parent);
    field->setObjectName(name);
    field->setRange(minimum, maximum);
    field->setValue(value);
    field->setSuffix(suffix);
    return field;
}

}  // namespace

PacingDialog::PacingDialog(const marketing::PacingSettings& settings, QWidget* parent)
    : QDialog(parent), original_(settings) {
    setObjectName(QStringLiteral("发送节奏"));
    setWindowTitle(QStringLiteral("发送节奏"));
    auto* form = new QFormLayout;

    // Jitter is a percentage from 0 to 100.
    jitter_ = NumberField(this, QStringLiteral("Jitter"), 0, 100, settings.jitterPercent,
                          QStringLiteral(" %"));
    form->addRow(QStringLiteral("间隔随机浮动（0：固定间隔）"), jitter_);
    for (const auto& [kind, caption] : kCaps) {
        QSpinBox* field =
            NumberField(this,
                        QString::fromUtf8(marketing::DailyLimitName(kind).data(),
                                          static_cast<int>(marketing::DailyLimitName(kind).size())),
                        0, 1'000'000, settings.DailyLimit(kind));
        // Special value text shows at the minimum, so a stored 0 reads as "不限".
        field->setSpecialValueText(QStringLiteral("不限"));
        limits_[static_cast<std::size_t>(kind)] = field;
        form->addRow(QString::fromUtf8(caption), field);
    }
    perFriend_ = NumberField(this, QStringLiteral("PerFriendDaily"), 0, 1'000'000,
                             settings.perFriendDaily, QStringLiteral(" 条"));
    perFriend_->setSpecialValueText(QStringLiteral("不限"));
    form->addRow(QStringLiteral("群发好友：每位好友每天最多收到"), perFriend_);
    quietHours_ = new QLineEdit(this);
    quietHours_->setObjectName(QStringLiteral("QuietHours"));
    quietHours_->setPlaceholderText(QStringLiteral("22:00-08:00，留空表示没有"));
    // With no quiet hours the field stays empty and its placeholder shows.
    if (settings.quietHours)
        quietHours_->setText(QString::fromStdString(settings.quietHours->ToText()));
    form->addRow(QStringLiteral("静默时段（群发暂停）"), quietHours_);
    // From one second to a day; the pause cannot be set to zero.
    backoff_ = NumberField(this, QStringLiteral("BackoffSeconds"), 1, 24 * 3600,
                           settings.backoffSeconds, QStringLiteral(" 秒"));
    form->addRow(QStringLiteral("发送过于频繁后首次暂停"), backoff_);

    // Empty until accept() refuses the quiet hours.
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("节奏提示"));
    problem_->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("取消"));
    // Connected to the override, so OK goes through the quiet-hours check.
    connect(buttons, &QDialogButtonBox::accepted, this, &PacingDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PacingDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(problem_);
    layout->addWidget(buttons);
}

marketing::PacingSettings PacingDialog::Settings() const {
    marketing::PacingSettings settings = original_;
    settings.jitterPercent = jitter_->value();
    for (std::size_t i = 0; i < limits_.size(); ++i) settings.dailyLimits[i] = limits_[i]->value();
    settings.perFriendDaily = perFriend_->value();
    // Trimmed, so surrounding blanks still parse and a field of blanks clears the quiet hours.
    const std::string quiet = quietHours_->text().trimmed().toStdString();
    if (quiet.empty()) {
        settings.quietHours.reset();
    } else if (const auto parsed = marketing::QuietHours::Parse(quiet)) {
        settings.quietHours = *parsed;
    }
    settings.backoffSeconds = backoff_->value();
    return settings;
}

void PacingDialog::accept() {
    const QString quiet = quietHours_->text().trimmed();
    // The same trimmed-and-parsed test as Settings(), so a dialog that closes with OK never hands
    // back text Settings() ignored.
    if (!quiet.isEmpty() && !marketing::QuietHours::Parse(quiet.toStdString())) {
        problem_->setText(QStringLiteral("静默时段的格式是 HH:MM-HH:MM，例如 22:00-08:00"));
        // Returning without QDialog::accept leaves the dialog open with the reason shown; the
        // reason stays until the next attempt.
        return;
    }
    QDialog::accept();
}

}  // namespace wxp::gui
