#include "domain/account.h"

namespace wxp::domain {

std::string Account::Name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

std::string Account::Picture() const {
    std::lock_guard lock(mutex_);
    return picture_;
}

void Account::SetName(std::string name) {
    std::lock_guard order(order_);
    {
        std::lock_guard lock(mutex_);
        if (name_ == name) return;
        name_ = name;
    }
    listeners_.ForEach([&](AccountListener& l) { l.OnAccountNameChanged(name); });
}

// Said even when the bytes are the same: a QR code offered again is news to whoever shows it.
void Account::SetPicture(std::string imageBytes) {
    std::lock_guard order(order_);
    {
        std::lock_guard lock(mutex_);
        picture_ = imageBytes;
    }
    listeners_.ForEach([&](AccountListener& l) { l.OnPictureChanged(imageBytes); });
}

}  // namespace wxp::domain
