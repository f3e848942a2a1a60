/*
 * Grants exclusive leases on MediaId entries keyed by login and picture: Acquire blocks until no
 * lease holds the key, marks the entry held and copies its MediaId out; the lease's destructor
 * hands the final MediaId back through Release, which frees the entry and wakes the waiters.
 */
#include "wechat/media_cache.h"

#include <utility>

namespace wxp::wechat {

// The moved-from lease is left with a null cache, so only this one releases the entry.
MediaCache::Lease::Lease(Lease&& other) noexcept
    : cache_(std::exchange(other.cache_, nullptr)),
      key_(std::move(other.key_)),
      mediaId_(std::move(other.mediaId_)) {}

MediaCache::Lease::~Lease() {
    if (cache_ != nullptr) cache_->Release(key_, mediaId_);
}

void MediaCache::Lease::Store(std::string mediaId) {
    mediaId_ = std::move(mediaId);
}

MediaCache::Lease MediaCache::Acquire(const std::string& login, const std::string& picture) {
    // Lengths first, so that no login and picture text can spell another pair's key.
    const std::string key = std::to_string(login.size()) + ":" + login + picture;
    std::unique_lock lock(mutex_);
    if (login != login_) {
        login_ = login;
        DropOtherLogins();
    }
    // Waiting gives up the mutex; an entry erased meanwhile counts as free and is made anew with
    // an empty MediaId.
    released_.wait(lock, [&] {
        const auto it = entries_.find(key);
        return it == entries_.end() || !it->second.held;
    });
    Entry& entry = entries_[key];
    entry.login = login;
    entry.held = true;
    return Lease(this, key, entry.mediaId);
}

void MediaCache::Release(const std::string& key, const std::string& mediaId) {
    {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(key);
        if (it != entries_.end()) {
            it->second.held = false;
            it->second.mediaId = mediaId;
            // An empty MediaId, or one whose login has since been replaced, is not kept.
            if (mediaId.empty() || it->second.login != login_) entries_.erase(it);
        }
    }
    released_.notify_all();
}

void MediaCache::DropOtherLogins() {
    std::erase_if(entries_, [&](const auto& entry) {
        return !entry.second.held && entry.second.login != login_;
    });
}

std::size_t MediaCache::Size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace wxp::wechat
