#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "domain/inbox.h"
#include "views/prompt_box.h"
#include "views/table_model.h"

namespace wxp::views {

// The event log list (日志超级列表框) as a view of the inbox: a row appended for each entry,
// its action, detail and status columns rewritten as the engine works on it. It remembers the
// rows of unfinished entries only.
//
// It also keeps the prompt box short: beyond kPromptClearLimit (GbkByteLength) the box is
// cleared once the engine has finished an entry, as the engine did at the end of its passes.
class EventLogView final : public domain::InboxListener {
  public:
    static constexpr long kPromptClearLimit = 5000;

    EventLogView(TableModel& log, PromptBox& prompt) : log_(log), prompt_(prompt) {}

    void OnAppended(const std::vector<domain::InboxEntry>& entries) override;
    void OnChanged(domain::InboxChange change, const domain::InboxEntry& entry) override;

  private:
    // The entries of one append, which have consecutive ids and rows: one record for the
    // batch, whatever its size, until its last entry is handled.
    struct Batch {
        std::size_t firstRow = 0;
        std::vector<bool> open;  // per entry: not handled yet
        std::size_t openCount = 0;
    };

    // The row of an entry not yet handled; forgotten once `handled`.
    std::optional<std::size_t> FindRow(std::uint64_t id, bool handled);

    TableModel& log_;
    PromptBox& prompt_;
    std::mutex mutex_;
    std::map<std::uint64_t, Batch> batches_;  // by the id of the batch's first entry
};

}  // namespace wxp::views
