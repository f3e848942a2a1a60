#pragma once
// How the automatic answering treats a friend request: whether it is accepted, and the greeting
// then sent to the new friend. The window's boxes, the terminal and the kept state set them
// here; the engine reads them per request.

#include <mutex>
#include <string>

#include "data/observers.h"
#include "domain/list_edits.h"

namespace wxp::domain {

inline constexpr std::string_view kDefaultGreeting = "你好！";

class AnsweringSettingsListener {
  public:
    virtual void OnAutoAcceptChanged(bool /*on*/) {}
    virtual void OnGreetingChanged(const std::string& /*greeting*/) {}

  protected:
    ~AnsweringSettingsListener() = default;
};

// Safe from any thread; listeners hear each change on the changing thread, in order, and only
// when something changed.
class AnsweringSettings {
  public:
    AnsweringSettings() = default;
    AnsweringSettings(const AnsweringSettings&) = delete;
    AnsweringSettings& operator=(const AnsweringSettings&) = delete;

    bool AutoAccept() const;
    void SetAutoAccept(bool on);

    // Empty: no greeting is sent.
    std::string Greeting() const;
    // A greeting of nothing but spaces would send a blank message: refused (EmptyText), and the
    // greeting stays. An empty greeting is taken.
    Refusal SetGreeting(std::string greeting);

    Observers<AnsweringSettingsListener>& Listeners() { return listeners_; }

  private:
    // Held across a change and its notification, so that listeners hear changes in order.
    std::mutex order_;
    mutable std::mutex mutex_;
    bool autoAccept_ = true;
    std::string greeting_{kDefaultGreeting};
    Observers<AnsweringSettingsListener> listeners_;
};

}  // namespace wxp::domain
