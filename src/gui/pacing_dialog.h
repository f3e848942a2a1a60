#pragma once

#include <QDialog>
#include <array>

#include "marketing/pacing.h"

class QLabel;
class QLineEdit;
class QSpinBox;

namespace wxp::gui {

// "发送节奏…": the jitter, the daily caps, the friend broadcast's messages per friend and day,
// the quiet hours and the first back-off pause. Each field's object name is its configuration
// key ("Jitter", "DailyText", ..., "PerFriendDaily", "QuietHours", "BackoffSeconds"); the buttons
// are "确定" and "取消". Quiet hours that do not read keep the dialog open with the reason beside
// them.
class PacingDialog final : public QDialog {
    Q_OBJECT
  public:
    explicit PacingDialog(const marketing::PacingSettings& settings, QWidget* parent = nullptr);

    // The values as the fields hold them; the quiet hours as they were when they do not read.
    marketing::PacingSettings Settings() const;

    void accept() override;

  private:
    marketing::PacingSettings original_;
    QSpinBox* jitter_ = nullptr;
    std::array<QSpinBox*, marketing::kPacedActionCount> limits_{};
    QSpinBox* perFriend_ = nullptr;
    QLineEdit* quietHours_ = nullptr;
    QSpinBox* backoff_ = nullptr;
    QLabel* problem_ = nullptr;
};

}  // namespace wxp::gui
