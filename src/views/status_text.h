#pragma once
// What runs now, in words: the window's status line, its title, the tray's tooltip and the
// question asked before closing while work runs. Read from the model; each broadcast's last
// progress comes from its events, which the model does not keep.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "domain/broadcast_run.h"
#include "domain/model.h"
#include "domain/running.h"

namespace wxp::views {

struct StatusFacts {
    struct Broadcast {
        bool on = false;
        std::int64_t roundsDone = 0;                        // rounds completed in the current run
        std::optional<domain::BroadcastProgress> progress;  // the last one heard, if any
    };

    domain::SessionState session = domain::SessionState::SignedOut;
    std::string account;
    domain::AnsweringState answering = domain::AnsweringState::Off;
    std::size_t waiting = 0;  // messages not answered yet (pending or being answered)
    Broadcast group;
    Broadcast friends;

    const Broadcast& Of(domain::BroadcastList list) const {
        return list == domain::BroadcastList::Group ? group : friends;
    }
    Broadcast& Of(domain::BroadcastList list) {
        return list == domain::BroadcastList::Group ? group : friends;
    }
};

// The model's facts as they are now; the progresses are left for the caller.
StatusFacts StatusOf(const domain::Model& model);

// Each part of the status: "已登录：小王", "自动回复：运行中，待回复 12 条",
// "群发群：第 2/3 轮 · 已发送 5/20 · 下一条约 25 秒后".
std::string SessionStatus(const StatusFacts& facts);
std::string AnsweringStatus(const StatusFacts& facts);
std::string BroadcastStatus(const StatusFacts& facts, domain::BroadcastList list,
                            std::chrono::system_clock::time_point now);

enum class StatusLength : std::uint8_t {
    Full,   // every part as above
    Short,  // for a narrow line: no send counts, shorter phrases
};
// The parts on one line, separated by " ｜ ".
std::string StatusLine(const StatusFacts& facts, std::chrono::system_clock::time_point now,
                       StatusLength length = StatusLength::Full);
// The tray's tooltip: `heading` ("wxpilot后台运行中"), then each part on a line of its own.
std::string StatusTip(std::string_view heading, const StatusFacts& facts,
                      std::chrono::system_clock::time_point now);
// The window's title: the program's name and what runs, without anything that counts down
// (a title that changes every second flickers in the task bar).
// "wxpilot - 小王 · 自动回复中 · 群发群第 2 轮".
std::string StatusTitle(std::string_view appTitle, const StatusFacts& facts);

// Whether closing now would stop work: answering on (or held for a login) or a broadcast on.
bool WorkRuns(const StatusFacts& facts);
// "正在运行：自动回复（待回复 12 条）、群发群（第3轮），关闭后停止。" with, when messages wait,
// what becomes of them. Empty when nothing runs.
std::string CloseQuestion(const StatusFacts& facts);

// The close question's buttons.
inline constexpr std::string_view kCloseButtonText = "关闭";
inline constexpr std::string_view kHideToTrayButtonText = "最小化到托盘";
inline constexpr std::string_view kCancelCloseButtonText = "取消";

}  // namespace wxp::views
