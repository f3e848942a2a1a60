/*
 * Publishes a notice by passing it to each listener's OnNotice through ForEach.
 */
#include "domain/notices.h"

namespace wxp::domain {

void Notices::Publish(const Notice& notice) const {
    listeners_.ForEach([&](NoticeListener& l) { l.OnNotice(notice); });
}

}  // namespace wxp::domain
