/*
 * Holds the answering settings behind mutex_ for reads. Each setter also holds order_ across its
 * change and its notification, so listeners hear changes in sequence. A setter returns early, and
 * no one is told, when the value is unchanged.
 */
#include "domain/answering_settings.h"

namespace wxp::domain {

bool AnsweringSettings::AutoAccept() const {
    std::lock_guard lock(mutex_);
    return autoAccept_;
}

void AnsweringSettings::SetAutoAccept(bool on) {
    std::lock_guard order(order_);
    {
        std::lock_guard lock(mutex_);
        if (autoAccept_ == on) return;
        autoAccept_ = on;
    }
    listeners_.ForEach([&](AnsweringSettingsListener& l) { l.OnAutoAcceptChanged(on); });
}

std::string AnsweringSettings::Greeting() const {
    std::lock_guard lock(mutex_);
    return greeting_;
}

Refusal AnsweringSettings::SetGreeting(std::string greeting) {
    // Checked before any lock is taken: a blank but non-empty greeting is refused, and the stored
    // greeting is left as it was.
    if (!greeting.empty() && IsBlank(greeting)) return Refusal::EmptyText;
    std::lock_guard order(order_);
    {
        std::lock_guard lock(mutex_);
        if (greeting_ == greeting) return Refusal::None;
        greeting_ = greeting;
    }
    listeners_.ForEach([&](AnsweringSettingsListener& l) { l.OnGreetingChanged(greeting); });
    return Refusal::None;
}

}  // namespace wxp::domain
