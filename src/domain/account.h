#pragma once
// The account signed in, as the login learns it: its name, and the picture the login shows
// (the QR code to scan, the head image the phone sends once scanned, the account's own after the
// login). The window shows both; nothing else reads the picture.

#include <mutex>
#include <string>

#include "data/observers.h"

namespace wxp::domain {

class AccountListener {
  public:
    virtual void OnAccountNameChanged(const std::string& /*name*/) {}
    virtual void OnPictureChanged(const std::string& /*imageBytes*/) {}

  protected:
    ~AccountListener() = default;
};

// Safe from any thread; listeners hear each change on the changing thread, in order.
class Account {
  public:
    std::string Name() const;
    std::string Picture() const;
    void SetName(std::string name);
    void SetPicture(std::string imageBytes);

    Observers<AccountListener>& Listeners() { return listeners_; }

  private:
    std::mutex order_;
    mutable std::mutex mutex_;
    std::string name_;
    std::string picture_;
    Observers<AccountListener> listeners_;
};

}  // namespace wxp::domain
