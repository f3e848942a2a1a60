#pragma once

namespace wxp::app {

// Gives freed heap memory back to the system (the idle program's memory stays flat).
void TrimWorkingSet();

// Binds every thread of the process to the first processor; threads started later inherit it.
// Returns false when the system refused for some thread.
bool RestrictToFirstProcessor();

}  // namespace wxp::app
