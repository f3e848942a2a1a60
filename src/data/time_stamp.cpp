#include "data/time_stamp.h"

#include <chrono>
#include <cstdio>

namespace wxp {

std::string TimestampText(bool secondsOnly, Clock& clock) {
    using namespace std::chrono;
    const long long ms = duration_cast<milliseconds>(clock.Now().time_since_epoch()).count();
    // Floor division, so a clock before 1970 cannot give a negative millisecond part.
    long long seconds = ms / 1000;
    long long millis = ms % 1000;
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld%03lld", seconds, millis);
    std::string text(buffer);
    if (secondsOnly && text.size() > 10) text.resize(10);
    return text;
}

}  // namespace wxp
