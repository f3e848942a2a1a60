#include "marketing/answer_setup.h"

#include "marketing/typed_flows.h"

namespace wxp::marketing {

AnswerSetup WindowAnswerSetup(state::WindowState& window,
                              std::function<bool(std::string_view)> answeredBefore,
                              OptOutList* optOuts) {
    AnswerSetup setup;
    setup.flows = [&window] {
        std::vector<domain::Flow> flows;
        const std::size_t count = window.flowList.RowCount();
        flows.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const state::Cells cells = window.flowList.Row(i);
            // A row removed meanwhile reads as empty, and one that does not parse answers
            // nothing: both are left out.
            if (cells.size() <= FlowRecord::kReply) continue;
            const std::optional<domain::Flow> flow =
                ParseFlow(FlowRecord{cells[FlowRecord::kKind], cells[FlowRecord::kContent],
                                     cells[FlowRecord::kAction], cells[FlowRecord::kReply]});
            if (flow) flows.push_back(*flow);
        }
        return flows;
    };
    setup.autoAcceptFriends = [&window] { return window.autoAcceptFriends.Get(); };
    setup.greeting = [&window] { return window.greeting.Get(); };
    setup.friendAdded = [&window](const std::string& userName, const std::string& name) {
        window.model.friends.Add(domain::Contact{.userName = userName, .name = name});
    };
    setup.answeredBefore = std::move(answeredBefore);
    setup.whoIs = [&window](const std::string& userName, const std::string& name) {
        TemplateTarget who{name, {}, {}};
        if (std::optional<domain::Contact> known = window.model.friends.Find(userName))
            who.remarkName = std::move(known->remarkName);
        if (std::optional<domain::Contact> group = window.model.groups.Find(userName))
            who.groupName = std::move(group->name);
        return who;
    };
    if (optOuts != nullptr) {
        setup.optOut = [&window, optOuts](const std::string& userName, const std::string& name,
                                          const std::string& message,
                                          std::chrono::system_clock::time_point now) {
            return optOuts->TakeMessage(window.model.friends, userName, name, message, now);
        };
    }
    return setup;
}

}  // namespace wxp::marketing
