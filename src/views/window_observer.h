#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/observers.h"

namespace wxp::views {

class BoolControl;
class PictureControl;
class PromptBox;
class TableModel;
class TextControl;

// How a front end (the Qt window, the headless printer, a test) learns of every change to the
// window state. Each call comes on the thread that made the change, after the change is
// applied and outside the model's data lock, so an observer may read any model. Calls about
// one control arrive in the order its changes were applied. An observer must not write to the
// window state from inside a call (queue the write instead): a write would wait for the very
// notification it is made from.
class WindowObserver {
  public:
    virtual ~WindowObserver() = default;

    // Rows [first, first + count) were appended.
    virtual void RowsAppended(const TableModel& /*list*/, std::size_t /*first*/,
                              std::size_t /*count*/) {}
    virtual void CellChanged(const TableModel& /*list*/, std::size_t /*row*/,
                             std::size_t /*column*/) {}
    // The row was removed; the rows below it moved up by one.
    virtual void RowRemoved(const TableModel& /*list*/, std::size_t /*row*/) {}
    // Every row was removed (a refill follows as RowsAppended).
    virtual void ListCleared(const TableModel& /*list*/) {}
    virtual void SelectionChanged(const TableModel& /*list*/, std::optional<std::size_t> /*row*/) {}

    // Check boxes and the start button's enabled state.
    virtual void BoolChanged(const BoolControl& /*control*/, bool /*value*/) {}
    // Edit texts, combo texts, hidden counters and the account label.
    virtual void TextChanged(const TextControl& /*control*/, const std::string& /*value*/) {}
    virtual void PictureChanged(const PictureControl& /*control*/,
                                const std::string& /*imageBytes*/) {}

    virtual void PromptAppended(const PromptBox& /*box*/, std::string_view /*text*/) {}
    virtual void PromptCleared(const PromptBox& /*box*/) {}
};

// The observers of one window state.
using ObserverList = Observers<WindowObserver>;

}  // namespace wxp::views
