/*
 * Keeps a mutex-guarded list of observer pointers it does not own: attaching the same observer
 * twice keeps one entry, and detaching removes every match.
 */
#include "app/window_observer.h"

#include <algorithm>

namespace wxp::app {

void ObserverList::Attach(WindowObserver& observer) {
    std::unique_lock lock(mutex_);
    if (std::find(observers_.begin(), observers_.end(), &observer) == observers_.end())
        observers_.push_back(&observer);
}

void ObserverList::Detach(WindowObserver& observer) {
    std::unique_lock lock(mutex_);
    std::erase(observers_, &observer);
}

}  // namespace wxp::app
