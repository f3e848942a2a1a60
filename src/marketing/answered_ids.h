#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace wxp::marketing {

// The MsgIds of the messages answered, so that whether one was is known without the disk: the
// kept history's at its opening, and each one answered since. Kept as 64-bit hashes, 8 bytes
// each for the history's: two different ids share a hash with a chance of about one in 10^13
// for a million kept, far below any other way a message can go unanswered. Safe from any
// thread.
class AnsweredIds {
  public:
    // What the history holds (hashes from Hash), replacing what it was known to hold; the ids
    // added meanwhile stay.
    void SetKept(std::vector<std::uint64_t> hashes);
    void Add(std::string_view msgId);
    bool Contains(std::string_view msgId) const;
    // Forgets everything (a history is opened afresh).
    void Clear();

    static std::uint64_t Hash(std::string_view msgId);

  private:
    mutable std::mutex mutex_;
    std::vector<std::uint64_t> kept_;  // sorted
    std::unordered_set<std::uint64_t> added_;
};

}  // namespace wxp::marketing
