#pragma once

#include <QDialog>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "domain/contacts.h"
#include "domain/flows.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace wxp::gui {

class Dialogs;
class MarketingActions;

// A flow of the list and where it stands, as the editor opens it.
struct FlowToEdit {
    std::size_t index = 0;
    domain::Flow flow;
};

// The modal window that adds a marketing flow or changes one, step by step: what arrived (a red
// packet, or a message with keywords or "任何消息"), what to do (reply or invite into groups),
// and the reply or the groups. It opens a flow with everything it holds: an invitation's groups
// are ticked in the group list, and groups it names that the list does not hold are said and
// kept. Each confirm hands the flow to the list commands; a refusal is said and the editor
// stays open.
class FlowEditor final : public QDialog {
    Q_OBJECT
  public:
    enum class Mode { Add, Modify };

    // `edited`: the flow to change; none: a new flow.
    FlowEditor(std::optional<FlowToEdit> edited, const domain::ContactList& groups,
               MarketingActions& actions, Dialogs& dialogs, QWidget* parent = nullptr);

    Mode GetMode() const { return edited_ ? Mode::Modify : Mode::Add; }

    // The flow as the editor holds it now: what confirm hands over.
    domain::Flow EditedFlow() const;

  private:
    enum class Action { None, Reply, Invite };

    void ChooseRedPacket();
    void ChooseMessage();
    void ChooseReply();
    void ChooseInvite();
    void RefillChooser();
    void SetChooserTicks(bool ticked);
    void ChoosePicture();
    void Confirm();
    void ShowFlow(const domain::Flow& flow);
    // The invitation's groups: those of the flow as opened that are still ticked or not in the
    // group list, in their order, then the newly ticked ones in the list's order.
    std::vector<std::string> ChosenGroups() const;
    // The groups of the flow as opened (an invitation's), none otherwise.
    const std::vector<std::string>& OpenedGroups() const;

    std::optional<FlowToEdit> edited_;
    const domain::ContactList& groups_;
    MarketingActions& actions_;
    Dialogs& dialogs_;

    domain::FlowTrigger trigger_ = domain::FlowTrigger::Message;
    Action action_ = Action::None;

    QPushButton* redPacketButton_;
    QPushButton* messageButton_;
    QGroupBox* keywordGroup_;
    QLineEdit* keywordBox_;
    QCheckBox* catchAllBox_;
    QLabel* nextLabel_;
    QPushButton* inviteButton_;
    QPushButton* replyButton_;
    QGroupBox* replyGroup_;
    QPlainTextEdit* replyBox_;
    QGroupBox* inviteGroup_;
    QTableView* chooser_;
    QStandardItemModel* chooserModel_;
    QLabel* missingGroups_;
};

}  // namespace wxp::gui
