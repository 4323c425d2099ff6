#include "network/node/MessageBudget.h"

#include <algorithm>

namespace Orrery {

void MessageBudget::Reset(std::size_t links)
{
    accounts_.assign(links, Account{});
}

void MessageBudget::BeginTick(std::size_t waiting)
{
    ++tick_;
    left_ = kBytesPerTick;
    part_ = kBytesPerTick / std::max<std::size_t>(waiting, 1);
}

bool MessageBudget::Spend(std::size_t link, std::uint64_t cost)
{
    if (link >= accounts_.size()) return false;
    Account& account = accounts_[link];
    if (account.tick != tick_) {
        account.tick = tick_;
        account.saved = std::min(kBytesPerTick, account.saved + part_);
    }
    if (cost > account.saved || cost > left_) return false;
    account.saved -= cost;
    left_ -= cost;
    return true;
}

void MessageBudget::Idle(std::size_t link)
{
    if (link < accounts_.size()) accounts_[link].saved = 0;
}

}  // namespace Orrery
