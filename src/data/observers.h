#pragma once

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace wxp {

// The listeners of one source of notifications. Attach and Detach are safe from any thread;
// once Detach returns, the listener receives no further call (Detach waits for calls in
// flight), so it must not be called from inside a notification. Notifications may come from
// several threads at once.
template <typename Listener>
class Observers {
  public:
    void Attach(Listener& listener) {
        std::unique_lock lock(mutex_);
        if (std::find(listeners_.begin(), listeners_.end(), &listener) == listeners_.end())
            listeners_.push_back(&listener);
    }

    // Attaches `listener` ahead of every listener attached so far.
    void AttachFirst(Listener& listener) {
        std::unique_lock lock(mutex_);
        std::erase(listeners_, &listener);
        listeners_.insert(listeners_.begin(), &listener);
    }

    void Detach(Listener& listener) {
        std::unique_lock lock(mutex_);
        std::erase(listeners_, &listener);
    }

    // Calls `notify(listener)` for every attached listener.
    template <typename Notify>
    void ForEach(Notify&& notify) const {
        std::shared_lock lock(mutex_);
        for (Listener* listener : listeners_) notify(*listener);
    }

  private:
    mutable std::shared_mutex mutex_;
    std::vector<Listener*> listeners_;
};

}  // namespace wxp
