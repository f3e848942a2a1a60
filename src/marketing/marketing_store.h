#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/broadcast_run.h"
#include "marketing/sqlite_db.h"

namespace wxp::marketing {

// The words a flow is made of. The editor writes them, the store keeps them, the engine and
// the command line read them: one spelling for all.
inline constexpr std::string_view kFlowKindRedPacket = "红包类型";
inline constexpr std::string_view kFlowKindMessage = "消息类型";
inline constexpr std::string_view kFlowRedPacketContent = "收到红包";
inline constexpr std::string_view kFlowActionSend = "发送消息";
inline constexpr std::string_view kFlowActionInvite = "拉他进群";

// One marketing flow, a row of the table 流程.
struct FlowRecord {
    // The flow list's columns, in the order of the members below.
    enum Column : std::size_t { kKind, kContent, kAction, kReply };
    std::string receivedKind;  // 收到消息类型: kFlowKindRedPacket or kFlowKindMessage
    // 消息内容: kFlowRedPacketContent, or keywords joined by "|"; empty for the catch-all (an
    // empty keyword, which every version reads as answering every message)
    std::string messageContent;
    std::string actionKind;     // 操作类型: kFlowActionSend or kFlowActionInvite
    std::string actionContent;  // 操作内容: reply text, "[图片]" + path, or group names
    friend bool operator==(const FlowRecord&, const FlowRecord&) = default;
};

// One broadcast content, a row of 群群发 or 好友群发.
struct ContentRecord {
    std::string content;  // 内容: a text, or "[图片]" + path
    friend bool operator==(const ContentRecord&, const ContentRecord&) = default;
};

// A customer who asked for no more broadcasts, kept by what survives a new login: the name as
// written and the account's remark (user names change with every login).
struct OptOutRecord {
    std::string name;
    std::string remarkName;
    std::int64_t timeMs = 0;  // when the request came
    friend bool operator==(const OptOutRecord&, const OptOutRecord&) = default;
};

// The table name behind a broadcast's content list.
std::string_view ContentTableName(domain::BroadcastList list);

inline constexpr std::string_view kStoreFileName = "mdb.mdb";

// The flows and broadcast contents on SQLite. Rows are addressed by their index in table order
// (编号 ascending), which is the order the lists show them in, so the index of a selected list
// row names its record. Every write is one transaction; every method reports failure by its
// result and leaves the file unchanged then. Safe to call from any thread.
class MarketingStore {
  public:
    enum class OpenStatus {
        Created,     // no file was there; a new one with the three empty tables was made
        Opened,      // an existing file with our tables
        Unreadable,  // a file is there but is not our database; it was left untouched
        Failed,      // no file and none could be created (directory missing or read-only)
    };

    MarketingStore() = default;
    MarketingStore(const MarketingStore&) = delete;
    MarketingStore& operator=(const MarketingStore&) = delete;

    // Creates the file with the three empty tables only when nothing exists at `file`. An
    // existing file is never written to unless it holds our three tables.
    OpenStatus Open(const std::filesystem::path& file);
    // Opens an existing file to read only (Opened), for a reader beside the program that
    // writes it; Unreadable as Open says, Failed when there is no file. Every write fails then.
    OpenStatus OpenForReading(const std::filesystem::path& file);
    bool IsOpen() const;
    void Close();

    // Whole tables in table order; nullopt when the store cannot be read.
    std::optional<std::vector<FlowRecord>> Flows() const;
    std::optional<std::vector<ContentRecord>> Contents(domain::BroadcastList table) const;

    bool AddFlow(const FlowRecord& flow);
    // Rewrites the record at `row`; false (and no change) when there is no such row.
    bool ModifyFlow(int row, const FlowRecord& flow);
    bool DeleteFlow(int row);
    bool DeleteAllFlows();
    // The whole table rewritten as `flows`, in their order (a reordered list is kept this way).
    bool ReplaceFlows(const std::vector<FlowRecord>& flows);

    bool AddContent(domain::BroadcastList table, std::string_view content);
    bool DeleteContent(domain::BroadcastList table, int row);
    bool ReplaceContents(domain::BroadcastList list, const std::vector<ContentRecord>& contents);

    // The opt-out table (added to older files when they are opened), oldest first.
    std::optional<std::vector<OptOutRecord>> OptOuts() const;
    // Adds the person unless a record with the same name and remark is there already.
    bool AddOptOut(const OptOutRecord& record);
    // Removes every record with this name and remark; false when none was there.
    bool RemoveOptOut(std::string_view name, std::string_view remarkName);

  private:
    bool HasOurTables();
    bool CreateTables();
    bool EnsureOptOutTable();
    bool DeleteRow(std::string_view table, int row);

    mutable std::mutex mutex_;
    mutable SqliteDb db_;
    // Opened to read a store from before opt-outs existed: it has no opt-outs.
    bool optOutTableMissing_ = false;
};

}  // namespace wxp::marketing
