#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "domain/model.h"
#include "marketing/broadcast_events.h"

namespace wxp::program {

// The headless front end's view of the model, as text lines on one stream:
//
// - every notice's prompt line as the prompt box shows it, one line each, without carriage
//   returns;
// - each new QR code drawn with Unicode blocks, followed by "qr\t" + the login address it
//   encodes, and, when the image as served was saved, "qr-image\t" + its path;
// - after each broadcast send, where that broadcast stands: "progress\t" + "group" or "friend"
//   + "\t" + round + "\t" + rounds (0: no limit) + "\t" + targets dealt with in this round +
//   "\t" + ticked targets + "\t" + whole seconds until the next send (0 when none waits);
// - each friend who opts out of the friend broadcasts: "optout\t" + name (escaped as below);
// - each inbox entry when it arrives and again when it is handled, as the event log shows it:
//   "event\t" + row index (the entry's id) + "\t" + columns 0 to 5, tab-separated. Tabs, line
//   breaks, NULs and backslashes inside a cell are written as \t, \n, \r, \0 and \\ so one row
//   stays one line.
//
// Everything written is valid UTF-8 (ill-formed bytes become U+FFFD) and drives no terminal: in
// every line, any other control character is escaped, a C0 one or DEL as \x1b, \x7f, a C1 one
// as \u0085. A NUL in a prompt line is shown as U+2400.
//
// Calls arrive on the workers' threads; lines of different threads never interleave.
class HeadlessPrinter final : public domain::NoticeListener,
                              public domain::InboxListener,
                              public domain::AccountListener {
  public:
    // Listens to the model's notices, inbox and account from construction to destruction.
    // `currentUuid` names the login of the QR code on screen; a picture shown under a uuid not
    // seen before is a new QR code (the avatar and head image that follow keep the uuid).
    HeadlessPrinter(domain::Model& model, std::ostream& out,
                    std::function<std::string()> currentUuid, std::string qrImageHost,
                    std::filesystem::path imageDir);
    ~HeadlessPrinter();
    HeadlessPrinter(const HeadlessPrinter&) = delete;
    HeadlessPrinter& operator=(const HeadlessPrinter&) = delete;

    void OnNotice(const domain::Notice& notice) override;
    void OnAppended(const std::vector<domain::InboxEntry>& entries) override;
    void OnChanged(domain::InboxChange change, const domain::InboxEntry& entry) override;
    void OnPictureChanged(const std::string& imageBytes) override;

    // Prints the progress line of a broadcast that has just sent (its Waiting event); other
    // phases print nothing. `now` is the program clock's time, which resumeAt is counted on.
    void PrintProgress(const marketing::BroadcastProgress& progress,
                       std::chrono::system_clock::time_point now);

    // Writes a line of the front end's own (a note for the user) under the same lock.
    void PrintLine(std::string_view line);

  private:
    void PrintEvent(const domain::InboxEntry& entry);

    domain::Model& model_;
    std::mutex mutex_;
    std::ostream& out_;
    const std::function<std::string()> currentUuid_;
    const std::string qrImageHost_;
    const std::filesystem::path imageDir_;
    std::string lastQrUuid_;
};

// A cell or record kept to one output line of valid UTF-8: tabs, line breaks, NULs and
// backslashes escaped, other control characters as \x1b (C0, DEL) or \u0085 (C1), ill-formed
// bytes replaced by U+FFFD.
std::string EscapeCell(std::string_view cell);

}  // namespace wxp::program
