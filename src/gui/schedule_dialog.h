#pragma once

#include <QDialog>
#include <array>
#include <optional>

#include "marketing/broadcast_events.h"
#include "marketing/broadcast_schedule.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace wxp::gui {

// "定时…": the start times of the group and the friend broadcast. Each broadcast has a box
// ("群发群定时", "群发好友定时") with "不定时" (no schedule: rounds follow one another as
// always), the days "周一" … "周日" and the start times "Times" ("09:30, 20:00"). Days and times
// are read as the [schedule] keys are; a value that does not read keeps the dialog open with a
// message naming it ("定时提示"). The buttons are "确定" and "取消".
class ScheduleDialog final : public QDialog {
    Q_OBJECT
  public:
    ScheduleDialog(const std::optional<marketing::BroadcastSchedule>& group,
                   const std::optional<marketing::BroadcastSchedule>& friends,
                   QWidget* parent = nullptr);

    // The schedule the fields hold for `list`; nullopt for "不定时" and for fields that do not
    // read (accept() refuses those).
    std::optional<marketing::BroadcastSchedule> Schedule(marketing::BroadcastList list) const;

    void accept() override;

  private:
    struct Part {
        const char* caption;
        QGroupBox* box = nullptr;
        QCheckBox* none = nullptr;
        std::array<QCheckBox*, 7> days{};
        QLineEdit* times = nullptr;
    };
    void BuildPart(Part& part, const std::optional<marketing::BroadcastSchedule>& schedule);
    // Empty when the part reads (or is "不定时"), else why not.
    QString Problem(const Part& part) const;
    const Part& Of(marketing::BroadcastList list) const;

    std::array<Part, 2> parts_{Part{"群发群"}, Part{"群发好友"}};
    QLabel* problem_ = nullptr;
};

}  // namespace wxp::gui
