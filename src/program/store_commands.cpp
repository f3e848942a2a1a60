#include "program/store_commands.h"

#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "domain/model.h"
#include "marketing/history_db.h"
#include "marketing/list_commands.h"
#include "marketing/marketing_store.h"
#include "marketing/typed_flows.h"
#include "program/data_dir_lock.h"
#include "program/headless_printer.h"
#include "views/flow_text.h"
#include "views/history_csv.h"
#include "views/refusal_text.h"

namespace wxp::program {

namespace {

using domain::BroadcastList;
using marketing::ContentRecord;
using marketing::FlowRecord;
using marketing::MarketingStore;
using marketing::OptOutRecord;

// `store` is null when there is no store file yet: the lists are empty then.
bool ListStore(const MarketingStore* store, std::ostream& out) {
    using Flows = std::vector<FlowRecord>;
    using Contents = std::vector<ContentRecord>;
    const auto flows = store != nullptr ? store->Flows() : Flows{};
    const auto groups = store != nullptr ? store->Contents(BroadcastList::Group) : Contents{};
    const auto friends = store != nullptr ? store->Contents(BroadcastList::Friend) : Contents{};
    if (!flows || !groups || !friends) return false;

    out << "[流程]\n";
    for (size_t i = 0; i < flows->size(); ++i) {
        const auto& f = (*flows)[i];
        out << i + 1 << '\t' << EscapeCell(f.receivedKind) << '\t' << EscapeCell(f.messageContent)
            << '\t' << EscapeCell(f.actionKind) << '\t' << EscapeCell(f.actionContent) << '\n';
    }
    for (const auto& [title, records] :
         {std::pair{"[群群发]\n", &*groups}, std::pair{"[好友群发]\n", &*friends}}) {
        out << title;
        for (size_t i = 0; i < records->size(); ++i)
            out << i + 1 << '\t' << EscapeCell((*records)[i].content) << '\n';
    }
    return true;
}

// One line per friend: the time of the request, the name, the remark (may be empty).
bool ListOptOuts(const MarketingStore* store, std::ostream& out) {
    const auto records = store != nullptr ? store->OptOuts() : std::vector<OptOutRecord>{};
    if (!records) return false;
    for (const OptOutRecord& r : *records)
        out << views::HistoryTimeText(r.timeMs) << '\t' << EscapeCell(r.name) << '\t'
            << EscapeCell(r.remarkName) << '\n';
    return true;
}

bool IsStandardOutput(const std::string& csv) {
    return csv == "-" || csv == "/dev/stdout";
}

// The history is read from its own file; mdb.mdb is not touched.
int RunHistoryCommand(const Options& options, const std::filesystem::path& dataDir,
                      const CommandOutput& output) {
    const auto file = dataDir / std::string(marketing::kHistoryFileName);
    const std::int64_t since =
        options.historySince.empty() ? 0 : *views::ParseHistoryDate(options.historySince);
    // Checked before anything is read: the answer does not depend on the history.
    if (IsStandardOutput(options.historyCsv) && output.outIsTerminal) {
        // The CSV carries the customers' text as it came, escape sequences and all.
        output.err << "the CSV is not written to a terminal: redirect it to a file or a pipe "
                      "(--history alone prints the history)\n";
        return 1;
    }
    const auto records = marketing::ReadHistoryFile(file, since);
    if (!records) {
        output.err << file.string() << ": the history could not be read\n";
        return 1;
    }
    const std::vector<views::HistoryLine> lines = views::LinesOf(*records);
    if (IsStandardOutput(options.historyCsv)) {
        // Not through a temporary file: standard output is no file in a folder to replace.
        output.out << views::HistoryCsv(lines) << std::flush;
        if (output.out) return 0;
        output.err << "standard output: cannot be written\n";
        return 1;
    }
    if (!options.historyCsv.empty()) {
        if (views::WriteHistoryCsv(options.historyCsv, lines)) return 0;
        output.err << options.historyCsv << ": cannot be written\n";
        return 1;
    }
    for (const views::HistoryLine& r : lines) {
        output.out << views::HistoryTimeText(r.timeMs);
        for (const std::string* cell :
             {&r.category, &r.name, &r.content, &r.action, &r.detail, &r.status})
            output.out << '\t' << EscapeCell(*cell);
        output.out << '\n';
    }
    return 0;
}

// Reads only: a running program may be writing the store meanwhile. A missing store is an
// empty one, and is not made.
int RunListCommand(const Options& options, const std::filesystem::path& file,
                   const CommandOutput& output) {
    std::error_code ec;
    const bool present = std::filesystem::exists(std::filesystem::symlink_status(file, ec));
    MarketingStore store;
    if (present && store.OpenForReading(file) != MarketingStore::OpenStatus::Opened) {
        output.err << file.string() << ": not a store of this program or damaged\n";
        return 1;
    }
    const MarketingStore* opened = present ? &store : nullptr;
    const bool ok = options.storeCommand == Options::StoreCommand::ListStore
                        ? ListStore(opened, output.out)
                        : ListOptOuts(opened, output.out);
    if (ok) return 0;
    output.err << file.string() << ": the store could not be read\n";
    return 1;
}

// The flow as typed: the keyword "任何消息", as the window shows the catch-all, asks for it; an
// empty keyword is no catch-all here (the store's form for one), but what the editors refuse.
domain::Flow FlowFromCommandLine(const Options& options) {
    domain::Flow flow =
        marketing::FlowOf({options.flow[0], options.flow[1], options.flow[2], options.flow[3]});
    if (flow.trigger != domain::FlowTrigger::Message) return flow;
    if (options.flow[1] == views::kCatchAllText) {
        flow.catchAll = true;
        flow.keywords.clear();
        flow.keywordList = false;
    } else if (domain::IsBlank(options.flow[1])) {
        flow.catchAll = false;
        flow.keywords = {options.flow[1]};
    }
    return flow;
}

int RunWriteCommand(const Options& options, const std::filesystem::path& dataDir,
                    const CommandOutput& output) {
    // The running program keeps the store open and writes it too.
    const DataDirLock lock(dataDir);
    if (!lock.Held()) {
        output.err << "wxpilot: "
                   << (lock.Error().empty() ? AnotherProgramLine(lock.Holder()) : lock.Error())
                   << "\n";
        return 1;
    }
    const auto file = dataDir / std::string(marketing::kStoreFileName);
    MarketingStore store;
    switch (store.Open(file)) {
        case MarketingStore::OpenStatus::Created:
        case MarketingStore::OpenStatus::Opened:
            break;
        case MarketingStore::OpenStatus::Unreadable:
            output.err << file.string()
                       << ": not a store of this program or damaged; left unchanged\n";
            return 1;
        case MarketingStore::OpenStatus::Failed:
            output.err << file.string() << ": cannot be created\n";
            return 1;
    }
    // Through the same commands as the window's editors: what they refuse is refused here too,
    // and the flow goes where the window would put it (before the catch-all).
    domain::Model model;
    marketing::ListCommands lists(store, model);
    lists.Load();
    const bool addFlow = options.storeCommand == Options::StoreCommand::AddFlow;
    const marketing::EditResult result =
        addFlow ? lists.AddFlow(FlowFromCommandLine(options))
                : lists.AddContent(
                      options.contentForGroups ? BroadcastList::Group : BroadcastList::Friend,
                      marketing::ContentOf({options.content}));
    if (result.Done()) return 0;
    if (result.refusal != domain::Refusal::None) {
        output.err << (addFlow ? "--add-flow: " : "--add-content: ")
                   << views::RefusalText(result.refusal) << "\n";
        return 2;
    }
    output.err << file.string() << ": the store could not be written\n";
    return 1;
}

}  // namespace

int RunStoreCommand(const Options& options, const std::filesystem::path& dataDir,
                    const CommandOutput& output) {
    switch (options.storeCommand) {
        case Options::StoreCommand::None:
            return 2;
        case Options::StoreCommand::History:
            return RunHistoryCommand(options, dataDir, output);
        case Options::StoreCommand::ListStore:
        case Options::StoreCommand::ListOptOut:
            return RunListCommand(options, dataDir / std::string(marketing::kStoreFileName),
                                  output);
        case Options::StoreCommand::AddFlow:
        case Options::StoreCommand::AddContent:
            return RunWriteCommand(options, dataDir, output);
    }
    return 2;
}

}  // namespace wxp::program
