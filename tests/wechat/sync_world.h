#pragma once

// What the contact, sync and event-log tests share: a session signed in without contacts
// (OpenSession), a clock that is open until a test gates it, and the rows of a list.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "runtime/runtime.h"
#include "state/window_state.h"
#include "support/eventually.h"
#include "support/gate_clock.h"
#include "support/wechat_world.h"

namespace wxp::wechat::testing {

using namespace std::chrono_literals;
using test::Eventually;

struct SyncWorld : test::WeChatWorld {
    explicit SyncWorld(sim::Account account = sim::SampleAccount())
        : WeChatWorld({.service = test::QuickPolls(std::move(account)), .realPause = 1ms}) {}

    std::size_t CountTo(const std::string& path) const { return service->RequestsTo(path).size(); }
};

// The same routines' surroundings without a service, for work that makes no exchange.
struct LocalWorld {
    WebSession session;
    test::GateClock clock;
    domain::Model model;
    state::WindowState window{model};
    runtime::Workers workers{clock};
    runtime::Runtime runtime{clock, model, workers};
    WeChatContext ctx{session, Endpoints{}, runtime};
};

// The cells of every row of a list.
inline std::vector<std::vector<std::string>> Rows(const state::TableModel& list) {
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = 0; i < list.RowCount(); ++i) rows.push_back(list.Row(i));
    return rows;
}

// A contact list's contacts as the window's columns show them: ordinal, name, user name, head
// image, remark.
enum ContactColumn : std::size_t { kOrdinal, kName, kUserName, kHeadImage, kRemarkName };
inline std::vector<std::vector<std::string>> Rows(const domain::ContactList& list) {
    std::vector<std::vector<std::string>> rows;
    for (const domain::ContactEntry& entry : list.Entries(0, list.Count())) {
        const domain::Contact& c = entry.contact;
        rows.push_back({std::to_string(c.ordinal), c.name, c.userName, c.headImage, c.remarkName});
    }
    return rows;
}

}  // namespace wxp::wechat::testing
