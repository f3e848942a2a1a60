#pragma once
// The typed model of the work in one place: what is running, the session's state and account,
// the contact lists, the flows, the broadcasts' contents, settings and positions, the
// answering's settings, what arrived and what the work has to say. The program owns it; workers
// read and write it; the window, the tray and the terminal are views of it.

#include "domain/account.h"
#include "domain/answering_settings.h"
#include "domain/broadcast_run.h"
#include "domain/contacts.h"
#include "domain/content_list.h"
#include "domain/flow_list.h"
#include "domain/inbox.h"
#include "domain/notices.h"
#include "domain/running.h"
#include "domain/settings.h"

namespace wxp::domain {

struct Model {
    Model() = default;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    Running running;
    Account account;
    ContactList groups;
    ContactList friends;
    BroadcastSettings settings;
    BroadcastRun groupRun{BroadcastList::Group};
    BroadcastRun friendRun{BroadcastList::Friend};
    FlowList flows;
    AnsweringSettings answering;
    ContentList groupContents{BroadcastList::Group};
    ContentList friendContents{BroadcastList::Friend};
    // What arrived for the answering engine, and what the work tells the user.
    Inbox inbox;
    Notices notices;

    ContactList& Contacts(BroadcastList list) {
        return list == BroadcastList::Group ? groups : friends;
    }
    const ContactList& Contacts(BroadcastList list) const {
        return list == BroadcastList::Group ? groups : friends;
    }
    ContentList& Contents(BroadcastList list) {
        return list == BroadcastList::Group ? groupContents : friendContents;
    }
    const ContentList& Contents(BroadcastList list) const {
        return list == BroadcastList::Group ? groupContents : friendContents;
    }
    BroadcastRun& Run(BroadcastList list) {
        return list == BroadcastList::Group ? groupRun : friendRun;
    }
    const BroadcastRun& Run(BroadcastList list) const {
        return list == BroadcastList::Group ? groupRun : friendRun;
    }
};

inline Work WorkOf(BroadcastList list) {
    return list == BroadcastList::Group ? Work::GroupBroadcast : Work::FriendBroadcast;
}

}  // namespace wxp::domain
