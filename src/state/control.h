#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wxp {
template <typename Listener>
class Observers;
}  // namespace wxp

namespace wxp::state {

class WindowObserver;
using ObserverList = Observers<WindowObserver>;

// One control of the main window held as state. The layout name is the control's name in the
// window (and the Qt object name of the widget that shows it), so front ends and tests find
// controls by it.
class Control {
  public:
    // What shows the control: a check box, a widget's enabled state (Flag), an edit box, combo
    // box or label (Text), a picture box, a report list, the prompt box. A Counter is text the
    // workers keep in the window's hidden boxes; nothing shows it.
    enum class Kind { CheckBox, Flag, Text, Counter, Picture, List, Prompt };

    Control(std::string layoutName, Kind kind, ObserverList& observers)
        : name_(std::move(layoutName)), kind_(kind), observers_(observers) {}
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& Name() const { return name_; }
    Kind GetKind() const { return kind_; }

  protected:
    ObserverList& Observers() const { return observers_; }

  private:
    std::string name_;
    Kind kind_;
    ObserverList& observers_;
};

// A check box, or an on/off state such as the start button's "enabled". Read and written whole.
class BoolControl final : public Control {
  public:
    BoolControl(std::string layoutName, Kind kind, bool initial, ObserverList& observers);

    bool Get() const;
    // A user's change: handed to the writer first (where the value it shows lives), then shown.
    // Observers hear of the write only when the value changed.
    void Set(bool value);
    // Shows the value without handing it to the writer: the view follows what it shows.
    void Show(bool value);
    bool Initial() const { return initial_; }

    // Where a user's change goes. Set once, before the control is shared.
    void SetWriter(std::function<void(bool)> writer) { writer_ = std::move(writer); }

  private:
    std::function<void(bool)> writer_;
    const bool initial_;
    std::mutex writeOrder_;  // keeps change + notification of one writer together
    mutable std::mutex mutex_;
    bool value_;
};

// An edit box, a combo box's text, the account label or a hidden counter: one text, read and
// written whole. Counters and number settings are decimal text; `Number()` reads them the way
// the workers do.
class TextControl final : public Control {
  public:
    TextControl(std::string layoutName, std::string initial, ObserverList& observers,
                std::vector<std::string> items = {});
    // A hidden counter (Kind::Counter).
    struct HiddenTag {};
    static constexpr HiddenTag kHidden{};
    TextControl(std::string layoutName, HiddenTag, std::string initial, ObserverList& observers);

    std::string Get() const;
    // Observers hear of the write only when the text changed. A value the control's validator
    // refuses is not taken: the text stays as it was (false). The validator runs before the
    // control is locked, so it may write where the value lives, whose listeners then Show it.
    bool Set(std::string value);
    // Shows the text without the validator: the view follows what it shows.
    void Show(std::string value);

    // Reads every value written from now on: the text to keep (its usual spelling), or nullopt to
    // refuse it. Set once, before the control is shared.
    using Validator = std::function<std::optional<std::string>(std::string_view)>;
    void SetValidator(Validator validator) { validator_ = std::move(validator); }
    bool Validated() const { return static_cast<bool>(validator_); }
    // Where a user's change goes as it is typed (no validator: the box takes each keystroke);
    // false from the writer leaves the text as it was. Set once, before the control is shared.
    void SetWriter(std::function<bool(std::string_view)> writer) { writer_ = std::move(writer); }

    // The text read as a whole decimal number (surrounding spaces and a sign allowed); any other
    // text, and a number beyond 64 bits, counts as 0.
    std::int64_t Number() const;
    void SetNumber(std::int64_t value);

    const std::string& Initial() const { return initial_; }
    // A combo box's drop-down items; empty for other controls.
    const std::vector<std::string>& Items() const { return items_; }

  private:
    const std::string initial_;
    const std::vector<std::string> items_;
    Validator validator_;
    std::function<bool(std::string_view)> writer_;
    std::mutex writeOrder_;
    mutable std::mutex mutex_;
    std::string value_;
};

// A picture box: the bytes of an image file (PNG or JPEG) as received, empty for no picture.
class PictureControl final : public Control {
  public:
    PictureControl(std::string layoutName, ObserverList& observers);

    std::string Get() const;
    // Always notifies: showing the same picture again is a deliberate refresh.
    void Set(std::string imageBytes);

  private:
    std::mutex writeOrder_;
    mutable std::mutex mutex_;
    std::string bytes_;
};

// Reads decimal text as the workers do: a whole number, else 0.
std::int64_t ParseDecimalOrZero(std::string_view text);

}  // namespace wxp::state
