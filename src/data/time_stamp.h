#pragma once

#include <string>

#include "data/clock.h"

namespace wxp {

// Unix time in milliseconds as decimal text: the whole seconds followed by the milliseconds
// padded to three digits (13 digits for present-day dates). With secondsOnly, the first ten
// characters of that (the whole seconds). Counted from the true Unix epoch whatever the
// machine's time zone; the service expects Unix time.
std::string TimestampText(bool secondsOnly = false, Clock& clock = SystemClock());

}  // namespace wxp
