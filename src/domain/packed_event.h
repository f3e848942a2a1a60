#pragma once

#include <cstdint>
#include <memory>

namespace wxp::domain {

enum class EventKind : std::uint8_t;
struct ReceivedEvent;

// A received event as the inbox keeps it while it waits: its texts in one heap block (each a
// varint length and its bytes). A backlog of a million messages, the answering off for a day,
// then costs one small allocation apiece instead of five strings and their slack.
class PackedEvent {
  public:
    explicit PackedEvent(const ReceivedEvent& event);

    ReceivedEvent Unpack() const;

  private:
    std::unique_ptr<char[]> texts_;
    EventKind kind_;
};

}  // namespace wxp::domain
