/*
 * Keeps answered MsgIds as 64-bit hashes: SetKept loads the history's hashes as a sorted vector,
 * Add puts later ones in a set, and Contains checks both under one mutex.
 */
#include "marketing/answered_ids.h"

#include <algorithm>
#include <functional>

namespace wxp::marketing {

void AnsweredIds::SetKept(std::vector<std::uint64_t> hashes) {
    // Sorted before locking, so the lock covers only the swap, and Contains can binary-search
    // kept_.
    std::sort(hashes.begin(), hashes.end());
    std::lock_guard lock(mutex_);
    kept_ = std::move(hashes);
}

void AnsweredIds::Add(std::string_view msgId) {
    const std::uint64_t hash = Hash(msgId);
    std::lock_guard lock(mutex_);
    added_.insert(hash);
}

bool AnsweredIds::Contains(std::string_view msgId) const {
    const std::uint64_t hash = Hash(msgId);
    std::lock_guard lock(mutex_);
    return added_.contains(hash) || std::binary_search(kept_.begin(), kept_.end(), hash);
}

void AnsweredIds::Clear() {
    std::lock_guard lock(mutex_);
    kept_.clear();
    added_.clear();
}

std::uint64_t AnsweredIds::Hash(std::string_view msgId) {
    // std::hash yields size_t, so this keeps hashes 64-bit wide.
    static_assert(sizeof(std::size_t) == sizeof(std::uint64_t));
    return std::hash<std::string_view>{}(msgId);
}

}  // namespace wxp::marketing
