/*
 * Fills an AnswerSetup with callbacks that read and update the domain model when they are called,
 * rather than copying its state up front.
 */
#include "marketing/answer_setup.h"

#include <utility>

namespace wxp::marketing {

AnswerSetup ModelAnswerSetup(domain::Model& model,
                             std::function<bool(std::string_view)> answeredBefore,
                             OptOutList* optOuts) {
    AnswerSetup setup;
    // Every lambda captures the model by reference, so the model, and the opt-out list when one is
    // given, must outlive the setup.
    setup.flows = [&model] { return model.flows.Tried(); };
    setup.autoAcceptFriends = [&model] { return model.answering.AutoAccept(); };
    setup.greeting = [&model] { return model.answering.Greeting(); };
    setup.friendAdded = [&model](const std::string& userName, const std::string& name) {
        model.friends.Add(domain::Contact{.userName = userName, .name = name});
    };
    setup.answeredBefore = std::move(answeredBefore);
    setup.whoIs = [&model](const std::string& userName, const std::string& name) {
        // The name is always the one passed in. The remark and group name stay empty unless the
        // user name is found among the friends or the groups.
        TemplateTarget who{name, {}, {}};
        if (std::optional<domain::Contact> known = model.friends.Find(userName))
            who.remarkName = std::move(known->remarkName);
        if (std::optional<domain::Contact> group = model.groups.Find(userName))
            who.groupName = std::move(group->name);
        return who;
    };
    // Without an opt-out list the optOut callback is left empty.
    if (optOuts != nullptr) {
        setup.optOut = [&model, optOuts](const std::string& userName, const std::string& name,
                                         const std::string& message,
                                         std::chrono::system_clock::time_point now) {
            return optOuts->TakeMessage(model.friends, userName, name, message, now);
        };
    }
    return setup;
}

}  // namespace wxp::marketing
