#pragma once
// What the web console shows as it happens, gathered from the model's notices, inbox, account
// and the broadcasts' progress: the live log (numbered, for server-sent events that resume where
// they broke off), the last prompt lines, each broadcast's latest progress and the picture's
// version. Holds nothing secret: the notice that carries a new access code is left out.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "domain/model.h"
#include "marketing/broadcast_events.h"

namespace wxp::program {
class Program;
}

namespace wxp::program::console {

// JSON text that stays inert inside any page: "<", ">" and "&" only ever appear inside JSON
// strings, and there they become \u escapes.
std::string InertJson(std::string json);

class Feed final : domain::NoticeListener,
                   domain::InboxListener,
                   domain::AccountListener,
                   marketing::BroadcastListener {
  public:
    struct Item {
        std::uint64_t id = 0;
        std::string json;
    };

    explicit Feed(Program& program, std::size_t kept = 300, std::size_t promptLines = 40);
    ~Feed() override;
    Feed(const Feed&) = delete;
    Feed& operator=(const Feed&) = delete;

    // The items after `after` (all kept ones for 0), waiting up to `wait` for one when there is
    // none yet. Empty when the wait ended or `stop` was asked.
    std::vector<Item> After(std::uint64_t after, std::chrono::milliseconds wait);
    // Ends every wait in After for good (the server stops).
    void Close();

    std::vector<std::string> PromptLines() const;
    std::uint64_t PictureVersion() const;
    std::optional<domain::BroadcastProgress> Progress(domain::BroadcastList list) const;

  private:
    void OnNotice(const domain::Notice& notice) override;
    void OnAppended(const std::vector<domain::InboxEntry>& entries) override;
    void OnChanged(domain::InboxChange change, const domain::InboxEntry& entry) override;
    void OnPictureChanged(const std::string& imageBytes) override;
    void OnBroadcastProgress(const marketing::BroadcastProgress& event) override;
    void Add(std::string json);
    void AddEntry(const domain::InboxEntry& entry);

    Program& program_;
    const std::size_t kept_;
    const std::size_t promptKept_;
    mutable std::mutex mutex_;
    std::condition_variable added_;
    std::deque<Item> items_;
    std::uint64_t nextId_ = 1;
    bool closed_ = false;
    std::deque<std::string> prompt_;
    std::uint64_t pictureVersion_ = 0;
    std::optional<domain::BroadcastProgress> progress_[2];
};

}  // namespace wxp::program::console
