#include "network/node/DuplicateWindow.h"

namespace Orrery {

void DuplicateWindow::Expire(std::uint32_t now)
{
    while (!arrivals_.empty() && now - arrivals_.front().second > lifetimeMs_) {
        members_.erase(arrivals_.front().first);
        arrivals_.pop_front();
    }
}

void DuplicateWindow::Remember(std::uint32_t sequence, std::uint32_t now)
{
    if (capacity_ == 0 || !members_.insert(sequence).second) return;
    if (arrivals_.size() >= capacity_) {
        members_.erase(arrivals_.front().first);
        arrivals_.pop_front();
    }
    arrivals_.emplace_back(sequence, now);
}

void DuplicateWindow::Clear()
{
    arrivals_.clear();
    members_.clear();
}

}  // namespace Orrery
