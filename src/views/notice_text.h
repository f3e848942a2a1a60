#pragma once

#include <string>

#include "domain/notices.h"

namespace wxp::views {

// The prompt line of a notice, ending in "\r\n": the one place where notices become words, for
// the prompt box and the terminal alike.
std::string NoticeLine(const domain::Notice& notice);

}  // namespace wxp::views
