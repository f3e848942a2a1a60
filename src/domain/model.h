#pragma once
// The typed model of the work in one place: what is running, the session's state and account,
// the contact lists, the flows, the broadcasts' contents, settings and positions, and the
// answering's settings. Workers read and write it; the window, the tray and the terminal show it.

#include "domain/account.h"
#include "domain/answering_settings.h"
#include "domain/broadcast_run.h"
#include "domain/contacts.h"
#include "domain/content_list.h"
#include "domain/flow_list.h"
#include "domain/running.h"
#include "domain/settings.h"

namespace wxp::domain {

struct Model {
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
