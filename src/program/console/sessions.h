#pragma once
// The web console's signed-in browsers and its sign-in limit. Sessions live in memory only: a
// restart (also one with a new access code) ends them all.

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "data/clock.h"

namespace wxp::program::console {

struct SessionLimits {
    std::chrono::seconds lifetime{12 * 3600};
    std::size_t sessions = 32;  // the oldest goes when one more signs in
    // Failed sign-ins from one address within `failureWindow` before it is refused unchecked.
    std::size_t failures = 5;
    std::chrono::seconds failureWindow{60};
};

// Safe from any thread.
class Sessions {
  public:
    struct Opened {
        std::string id;    // the cookie's value
        std::string csrf;  // what every change must carry
    };

    explicit Sessions(Clock& clock, SessionLimits limits = {});

    // A new session; nothing when the random source failed.
    std::optional<Opened> Open();
    // The CSRF token of the session `id` while it lasts; an expired one is forgotten.
    std::optional<std::string> CsrfOf(std::string_view id);
    bool Valid(std::string_view id) { return CsrfOf(id).has_value(); }
    void Close(std::string_view id);
    std::size_t Count() const;

    // Whether `address` has failed too often lately to be checked at all.
    bool Limited(const std::string& address);
    void NoteFailure(const std::string& address);

  private:
    struct Entry {
        std::string csrf;
        std::chrono::system_clock::time_point expires;
        std::uint64_t order = 0;
    };
    void ForgetOldFailures(std::chrono::system_clock::time_point now);

    Clock& clock_;
    const SessionLimits limits_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry, std::less<>> sessions_;
    std::uint64_t opened_ = 0;
    std::map<std::string, std::deque<std::chrono::system_clock::time_point>> failures_;
};

}  // namespace wxp::program::console
