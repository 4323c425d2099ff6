#pragma once

#include <cstddef>
#include <list>
#include <map>

namespace GX4 {

// Records kept by key, at most `limit` of them: making room forgets the one touched longest ago.
// Finding, touching and forgetting cost the same however many records there are (a logarithm),
// so strangers that make keys up freely cannot make each datagram dearer. Threads: one at a time.
template <typename Key, typename Value>
class RecentRecords {
public:
    explicit RecentRecords(std::size_t limit) : limit_(limit == 0 ? 1 : limit) {}

    Value* Find(const Key& key)
    {
        const auto found = entries_.find(key);
        return found == entries_.end() ? nullptr : &found->second.value;
    }

    // The record of `key`, made (empty) when there was none, now the newest touched; `made`
    // says which.
    Value& Touch(const Key& key, bool& made)
    {
        const auto found = entries_.find(key);
        made = found == entries_.end();
        if (!made) {
            order_.splice(order_.end(), order_, found->second.order);
            return found->second.value;
        }
        while (entries_.size() >= limit_) {
            entries_.erase(order_.front());
            order_.pop_front();
        }
        order_.push_back(key);
        Entry& entry = entries_[key];
        entry.order = std::prev(order_.end());
        return entry.value;
    }

    void Forget(const Key& key)
    {
        const auto found = entries_.find(key);
        if (found != entries_.end()) {
            order_.erase(found->second.order);
            entries_.erase(found);
        }
    }

    // The record touched longest ago; null when there is none.
    Value* Oldest() { return order_.empty() ? nullptr : &entries_.find(order_.front())->second.value; }
    void ForgetOldest()
    {
        if (!order_.empty()) {
            entries_.erase(order_.front());
            order_.pop_front();
        }
    }

    void Clear()
    {
        entries_.clear();
        order_.clear();
    }

    std::size_t Size() const { return entries_.size(); }

private:
    struct Entry {
        Value value{};
        typename std::list<Key>::iterator order;
    };

    std::size_t limit_;
    std::map<Key, Entry> entries_;
    std::list<Key> order_;  // least recently touched first
};

}  // namespace GX4
