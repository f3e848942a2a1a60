#pragma once
// A broadcast's schedule in words: the days and start times it runs its rounds at.

#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace wxp::views {

// "周一至周五 09:30, 20:00": `days` [0] Monday … [6] Sunday, `minutes` after local midnight.
std::string ScheduleText(const std::array<bool, 7>& days, const std::vector<int>& minutes);

// "周三 09:30": a start as the progress line names it, in local time.
std::string StartText(std::chrono::system_clock::time_point start);

}  // namespace wxp::views
