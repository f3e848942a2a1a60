/*
 * Looks up a friend by user name in the model's list and returns only the display name.
 */
#include "runtime/runtime.h"

namespace wxp::runtime {

std::optional<std::string> Runtime::FriendName(std::string_view userName) const {
    std::optional<domain::Contact> known = model.friends.Find(userName);
    if (!known) return std::nullopt;
    return std::move(known->name);
}

}  // namespace wxp::runtime
