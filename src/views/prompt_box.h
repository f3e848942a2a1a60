#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "views/control.h"

namespace wxp::views {

// The prompt box: the program's one progress sink. Lines from different threads interleave
// whole, in the order their appends were made.
class PromptBox final : public Control {
  public:
    PromptBox(std::string layoutName, ObserverList& observers);

    // Appends the text as given; callers end their lines with "\r\n" themselves.
    void Append(std::string_view text);
    std::string Text() const;
    void Clear();
    // The size the auto-reply engine's limit is measured in (GbkByteLength: 1 per ASCII
    // character, 2 per other character).
    long ByteLength() const;

  private:
    std::mutex writeOrder_;
    mutable std::mutex mutex_;
    std::string text_;
};

}  // namespace wxp::views
