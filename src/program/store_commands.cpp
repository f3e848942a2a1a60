#include "program/store_commands.h"

#include <ostream>
#include <string>
#include <string_view>

#include "marketing/history_export.h"
#include "marketing/marketing_store.h"
#include "program/headless_printer.h"

namespace wxp::program {

namespace {

using marketing::ContentTable;
using marketing::MarketingStore;

bool ListStore(const MarketingStore& store, std::ostream& out) {
    const auto flows = store.Flows();
    const auto groups = store.Contents(ContentTable::Group);
    const auto friends = store.Contents(ContentTable::Friend);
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
bool ListOptOuts(const MarketingStore& store, std::ostream& out) {
    const auto records = store.OptOuts();
    if (!records) return false;
    for (const marketing::OptOutRecord& r : *records)
        out << marketing::HistoryTimeText(r.timeMs) << '\t' << EscapeCell(r.name) << '\t'
            << EscapeCell(r.remarkName) << '\n';
    return true;
}

// The history is read from its own file; mdb.mdb is not touched.
int RunHistoryCommand(const Options& options, const std::filesystem::path& dataDir,
                      std::ostream& out, std::ostream& err) {
    const auto file = dataDir / std::string(marketing::kHistoryFileName);
    const std::int64_t since =
        options.historySince.empty() ? 0 : *marketing::ParseHistoryDate(options.historySince);
    const auto records = marketing::ReadHistoryFile(file, since);
    if (!records) {
        err << file.string() << ": the history could not be read\n";
        return 1;
    }
    if (!options.historyCsv.empty()) {
        if (marketing::WriteHistoryCsv(options.historyCsv, *records)) return 0;
        err << options.historyCsv << ": cannot be written\n";
        return 1;
    }
    for (const marketing::HistoryRecord& r : *records) {
        out << marketing::HistoryTimeText(r.timeMs);
        for (const std::string* cell :
             {&r.category, &r.name, &r.content, &r.action, &r.detail, &r.status})
            out << '\t' << EscapeCell(*cell);
        out << '\n';
    }
    return 0;
}

}  // namespace

int RunStoreCommand(const Options& options, const std::filesystem::path& dataDir, std::ostream& out,
                    std::ostream& err) {
    if (options.storeCommand == Options::StoreCommand::None) return 2;
    if (options.storeCommand == Options::StoreCommand::History)
        return RunHistoryCommand(options, dataDir, out, err);

    const auto file = dataDir / std::string(marketing::kStoreFileName);
    MarketingStore store;
    switch (store.Open(file)) {
        case MarketingStore::OpenStatus::Created:
        case MarketingStore::OpenStatus::Opened:
            break;
        case MarketingStore::OpenStatus::Unreadable:
            err << file.string() << ": not a store of this program or damaged; left unchanged\n";
            return 1;
        case MarketingStore::OpenStatus::Failed:
            err << file.string() << ": cannot be created\n";
            return 1;
    }

    bool ok = false;
    switch (options.storeCommand) {
        case Options::StoreCommand::AddFlow:
            ok =
                store.AddFlow({options.flow[0], options.flow[1], options.flow[2], options.flow[3]});
            break;
        case Options::StoreCommand::AddContent:
            ok = store.AddContent(
                options.contentForGroups ? ContentTable::Group : ContentTable::Friend,
                options.content);
            break;
        case Options::StoreCommand::ListStore:
            ok = ListStore(store, out);
            break;
        case Options::StoreCommand::ListOptOut:
            ok = ListOptOuts(store, out);
            break;
        case Options::StoreCommand::None:
        case Options::StoreCommand::History:
            break;
    }
    if (!ok) {
        err << file.string() << ": the store could not be "
            << (options.storeCommand == Options::StoreCommand::ListStore ||
                        options.storeCommand == Options::StoreCommand::ListOptOut
                    ? "read"
                    : "written")
            << '\n';
        return 1;
    }
    return 0;
}

}  // namespace wxp::program
