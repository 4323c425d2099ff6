#include "network/node/MessageBudget.h"

#include <algorithm>
#include <queue>
#include <tuple>

namespace Orrery {

namespace {

constexpr auto kWhole = static_cast<std::int64_t>(MessageBudget::kBytesPerTick);

}  // namespace

void MessageBudget::Reset(std::size_t links)
{
    accounts_.assign(links, Account{});
}

void MessageBudget::BeginTick(const Costs& costs)
{
    std::vector<std::optional<std::uint64_t>> next(accounts_.size());
    std::size_t waiting = 0;
    for (std::size_t link = 0; link < accounts_.size(); ++link) {
        next[link] = costs(link, 0);
        waiting += next[link].has_value();
    }
    // The waiting links are counted against each other; a link with nothing waiting saves
    // nothing, and what it took beyond the others runs off at a waiting link's part of the tick.
    const auto links = static_cast<std::int64_t>(std::max<std::size_t>(waiting, 1));
    std::int64_t sum = 0;
    for (std::size_t link = 0; link < accounts_.size(); ++link) {
        Account& account = accounts_[link];
        account.granted = 0;
        account.putOff = false;
        if (next[link]) {
            sum += account.credit;
        } else {
            account.credit = std::min<std::int64_t>(account.credit + kWhole / links, 0);
        }
    }
    for (std::size_t link = 0; link < accounts_.size(); ++link) {
        if (next[link]) accounts_[link].credit = std::clamp<std::int64_t>(accounts_[link].credit - sum / links, -kWhole, kWhole);
    }
    // The tick's budget, one message at a time, to the link that would be least ahead once it is
    // paid (the lowest link first among equals). A link whose next message no longer fits is done for
    // the tick: its messages go in order.
    struct Turn {
        std::int64_t after;  // the link's credit once its message is paid
        std::size_t link;
        std::size_t index;
        std::uint64_t cost;
        bool operator<(const Turn& other) const
        {
            return std::tie(after, other.link) < std::tie(other.after, link);
        }
    };
    std::priority_queue<Turn> turns;
    for (std::size_t link = 0; link < accounts_.size(); ++link) {
        if (next[link]) turns.push({accounts_[link].credit - static_cast<std::int64_t>(*next[link]), link, 0, *next[link]});
    }
    std::uint64_t left = kBytesPerTick;
    while (!turns.empty()) {
        const Turn turn = turns.top();
        turns.pop();
        if (turn.cost > left) continue;
        left -= turn.cost;
        accounts_[turn.link].granted += turn.cost;
        if (const std::optional<std::uint64_t> cost = costs(turn.link, turn.index + 1))
            turns.push({turn.after - static_cast<std::int64_t>(*cost), turn.link, turn.index + 1, *cost});
    }
}

bool MessageBudget::Spend(std::size_t link, std::uint64_t cost)
{
    if (link >= accounts_.size() || cost > accounts_[link].granted) return false;
    Account& account = accounts_[link];
    account.granted -= cost;
    account.credit = std::max(account.credit - static_cast<std::int64_t>(cost), -kWhole);
    return true;
}

}  // namespace Orrery

namespace Orrery {

bool MessageBudget::FirstPutOff(std::size_t link)
{
    if (link >= accounts_.size() || accounts_[link].putOff) return false;
    accounts_[link].putOff = true;
    return true;
}

}  // namespace Orrery
