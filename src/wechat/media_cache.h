#pragma once
// The MediaIds of pictures uploaded during the current login, so that a picture sent to many
// receivers (a broadcast, the answers of a flow) goes up once.

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace wxp::wechat {

// Thread-safe. Entries are keyed by the login and by the caller's identity of the picture; the
// service honours a MediaId only within the login that uploaded it, so a new login drops the
// entries of every earlier one.
class MediaCache {
  public:
    // Exclusive use of one picture's entry: while a lease is held, another Acquire of the same
    // picture waits, so two workers sending the same new picture upload it once.
    class Lease {
      public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        ~Lease();

        // The MediaId kept for the picture; empty when there is none.
        const std::string& MediaId() const { return mediaId_; }
        void Store(std::string mediaId);
        // The service no longer knows the kept MediaId.
        void Forget() { Store({}); }

      private:
        friend class MediaCache;
        Lease(MediaCache* cache, std::string key, std::string mediaId)
            : cache_(cache), key_(std::move(key)), mediaId_(std::move(mediaId)) {}
        MediaCache* cache_;
        std::string key_;
        std::string mediaId_;
    };

    MediaCache() = default;
    MediaCache(const MediaCache&) = delete;
    MediaCache& operator=(const MediaCache&) = delete;

    // `login` tells logins apart (it changes with every login); `picture` names the content.
    Lease Acquire(const std::string& login, const std::string& picture);

    // Entries kept, held ones included.
    std::size_t Size() const;

  private:
    struct Entry {
        std::string login;
        std::string mediaId;
        bool held = false;
    };
    void Release(const std::string& key, const std::string& mediaId);
    void DropOtherLogins();  // with mutex_ held

    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::string login_;
    std::map<std::string, Entry> entries_;
};

}  // namespace wxp::wechat
