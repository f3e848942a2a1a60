/*
 * Packs a received event's five texts into one heap block and reads them back. Each text is stored
 * as its length in 7-bit groups, lowest first, with the high bit meaning more groups follow, then
 * its bytes, in kTexts order.
 */
#include "domain/packed_event.h"

#include <cstring>
#include <string_view>

#include "domain/inbox.h"

namespace wxp::domain {
namespace {

std::size_t VarintSize(std::size_t value) {
    std::size_t size = 1;
    // Takes one byte per started group of 7 bits, so 127 takes 1 byte and 300 takes 2.
    for (; value >= 0x80; value >>= 7) ++size;
    return size;
}

char* PutVarint(char* out, std::size_t value) {
    for (; value >= 0x80; value >>= 7) *out++ = static_cast<char>((value & 0x7F) | 0x80);
    *out++ = static_cast<char>(value);
    return out;
}

const char* GetVarint(const char* in, std::size_t& value) {
    value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*in++);
        value |= static_cast<std::size_t>(byte & 0x7F) << shift;
        // A clear high bit marks the length's last byte: the bytes 0xAC 0x02 give 44 + 2·128 =
        // 300.
        if ((byte & 0x80) == 0) return in;
    }
}

// The texts in the order they are packed.
constexpr std::string ReceivedEvent::*kTexts[] = {&ReceivedEvent::sender, &ReceivedEvent::name,
                                                  &ReceivedEvent::content, &ReceivedEvent::msgId,
                                                  &ReceivedEvent::ticket};

}  // namespace

PackedEvent::PackedEvent(const ReceivedEvent& event) : kind_(event.kind) {
    std::size_t total = 0;
    // Sizing first lets one allocation hold all five texts; a 5-byte sender, for instance, adds 1
    // + 5.
    for (const auto text : kTexts) total += VarintSize((event.*text).size()) + (event.*text).size();
    texts_ = std::make_unique_for_overwrite<char[]>(total);
    char* out = texts_.get();
    for (const auto text : kTexts) {
        const std::string& value = event.*text;
        out = PutVarint(out, value.size());
        // An empty text copies nothing, and its length byte alone records it.
        if (!value.empty()) std::memcpy(out, value.data(), value.size());
        out += value.size();
    }
}

ReceivedEvent PackedEvent::Unpack() const {
    ReceivedEvent event;
    event.kind = kind_;
    const char* in = texts_.get();
    for (const auto text : kTexts) {
        std::size_t size = 0;
        in = GetVarint(in, size);
        (event.*text).assign(in, size);
        in += size;
    }
    return event;
}

}  // namespace wxp::domain
