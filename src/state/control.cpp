/*
 * Holds each window control's current value behind a mutex and tells the shared observer list
 * about writes. Text and check-box writes run in two steps: Set passes a user's change through the
 * validator and writer, then Show stores it and notifies only on a real change. Show on its own
 * lets a view mirror a value that already lives elsewhere. A second mutex, writeOrder_, is held
 * across the store and the notification, so observers hear concurrent writes in the order they
 * were stored.
 */
#include "state/control.h"

#include <charconv>

#include "state/window_observer.h"

namespace wxp::state {

std::int64_t ParseDecimalOrZero(std::string_view text) {
    // Spaces, tabs and line breaks at either end are dropped, and all-whitespace text reads as 0.
    // For example, " +42\r\n" trims to "+42", loses the plus and parses to 42.
    const auto notSpace = text.find_first_not_of(" \t\r\n");
    if (notSpace == std::string_view::npos) return 0;
    text.remove_prefix(notSpace);
    text.remove_suffix(text.size() - 1 - text.find_last_not_of(" \t\r\n"));
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow, a missing number, or anything after the digits (such as "12a") gives 0 rather than
    // a partial value.
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

BoolControl::BoolControl(std::string layoutName, Kind kind, bool initial, ObserverList& observers)
    : Control(std::move(layoutName), kind, observers), initial_(initial), value_(initial) {}

bool BoolControl::Get() const {
    std::lock_guard lock(mutex_);
    return value_;
}

void BoolControl::Set(bool value) {
    if (writer_) writer_(value);
    Show(value);
}

void BoolControl::Show(bool value) {
    std::lock_guard order(writeOrder_);
    {
        // The value lock is released before observers run, so an observer that calls Get does not
        // deadlock on the non-recursive mutex.
        std::lock_guard lock(mutex_);
        if (value_ == value) return;
        value_ = value;
    }
    Observers().ForEach([&](WindowObserver& o) { o.BoolChanged(*this, value); });
}

TextControl::TextControl(std::string layoutName, std::string initial, ObserverList& observers,
                         std::vector<std::string> items)
    : Control(std::move(layoutName), Kind::Text, observers),
      initial_(initial),
      items_(std::move(items)),
      value_(std::move(initial)) {}

TextControl::TextControl(std::string layoutName, HiddenTag, std::string initial,
                         ObserverList& observers)
    : Control(std::move(layoutName), Kind::Counter, observers),
      initial_(initial),
      value_(std::move(initial)) {}

std::string TextControl::Get() const {
    std::lock_guard lock(mutex_);
    return value_;
}

bool TextControl::Set(std::string value) {
    if (validator_) {
        std::optional<std::string> kept = validator_(value);
        if (!kept) return false;
        value = std::move(*kept);
    }
    if (writer_ && !writer_(value)) return false;
    Show(std::move(value));
    return true;
}

void TextControl::Show(std::string value) {
    std::lock_guard order(writeOrder_);
    {
        std::lock_guard lock(mutex_);
        if (value_ == value) return;
        value_ = value;
    }
    Observers().ForEach([&](WindowObserver& o) { o.TextChanged(*this, value); });
}

std::int64_t TextControl::Number() const {
    return ParseDecimalOrZero(Get());
}

void TextControl::SetNumber(std::int64_t value) {
    Set(std::to_string(value));
}

PictureControl::PictureControl(std::string layoutName, ObserverList& observers)
    : Control(std::move(layoutName), Kind::Picture, observers) {}

std::string PictureControl::Get() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

void PictureControl::Set(std::string imageBytes) {
    std::lock_guard order(writeOrder_);
    {
        std::lock_guard lock(mutex_);
        bytes_ = imageBytes;
    }
    Observers().ForEach([&](WindowObserver& o) { o.PictureChanged(*this, imageBytes); });
}

}  // namespace wxp::state
