/*
 * Turns kept history records into HistoryLine values in the export's seven columns. LineOf tells a
 * kept send from a kept event by the record's variant alternative. A send is worded here through
 * SendListText and OutcomeText, with action and detail left empty. An event is worded through
 * RowOf from the inbox texts, so the export and the event log share one wording. LinesOf maps a
 * whole history in its order.
 */
#include "views/history_text.h"

#include <map>
#include <variant>

#include "views/inbox_text.h"

namespace wxp::views {

HistoryLine LineOf(const domain::KeptRecord& record) {
    if (const auto* send = std::get_if<domain::KeptSend>(&record)) {
        return HistoryLine{send->timeMs,
                           std::string(SendListText(send->list)),
                           send->target,
                           send->content,
                           {},
                           {},
                           OutcomeText(send->outcome)};
    }
    // Anything that is not a KeptSend is taken as a KeptEvent; std::get throws
    // std::bad_variant_access if the record holds neither.
    const auto& event = std::get<domain::KeptEvent>(record);
    EventLogRow row = RowOf(event);
    return HistoryLine{event.timeMs,           std::move(row.kind),   std::move(row.name),
                       std::move(row.content), std::move(row.action), std::move(row.detail),
                       std::move(row.status)};
}

std::vector<HistoryLine> LinesOf(const std::vector<domain::KeptRecord>& records) {
    std::vector<HistoryLine> lines;
    // Each record yields exactly one line, so reserving the record count avoids any regrowth.
    lines.reserve(records.size());
    for (const domain::KeptRecord& record : records) lines.push_back(LineOf(record));
    return lines;
}

std::string_view SendListText(domain::BroadcastList list) {
    return list == domain::BroadcastList::Group ? "群发群" : "群发好友";
}

std::string OutcomeText(std::string_view outcomeName) {
    static const std::map<std::string_view, std::string_view> kTexts = {
        {"ok", "成功"},
        {"rate_limited", "发送过于频繁"},
        {"signed_out", "已退出登录"},
        {"refused", "被拒绝"},
        {"transport", "网络失败"},
        {"broken_reply", "回复异常"},
        {"local", "本地文件无法读取"},
        {"pending", "发送中"},
        {"unknown", "可能已发送"},
    };
    // The table is built once, on the first call; a name not in it falls through unchanged.
    const auto found = kTexts.find(outcomeName);
    return std::string(found == kTexts.end() ? outcomeName : found->second);
}

}  // namespace wxp::views
