/*
 * Holds the prompt text behind two mutexes. writeOrder_ serialises each whole append or clear
 * together with its observer calls, so observers see changes in the same order as the text does.
 * mutex_ guards only text_, so Text and ByteLength wait just for the copy or the measurement.
 */
#include "views/prompt_box.h"

#include "data/encoding.h"
#include "views/window_observer.h"

namespace wxp::views {

PromptBox::PromptBox(std::string layoutName, ObserverList& observers)
    : Control(std::move(layoutName), Kind::Prompt, observers) {}

void PromptBox::Append(std::string_view text) {
    if (text.empty()) return;
    std::lock_guard order(writeOrder_);
    {
        std::lock_guard lock(mutex_);
        text_.append(text);
    }
    // The observers run after mutex_ is released, so they can read Text or ByteLength from inside
    // the callback.
    Observers().ForEach([&](WindowObserver& o) { o.PromptAppended(*this, text); });
}

std::string PromptBox::Text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

void PromptBox::Clear() {
    std::lock_guard order(writeOrder_);
    {
        std::lock_guard lock(mutex_);
        text_.clear();
        // Clearing alone keeps the capacity; shrink_to_fit asks for it to be released as well.
        text_.shrink_to_fit();
    }
    Observers().ForEach([&](WindowObserver& o) { o.PromptCleared(*this); });
}

long PromptBox::ByteLength() const {
    std::lock_guard lock(mutex_);
    return GbkByteLength(text_);
}

}  // namespace wxp::views
