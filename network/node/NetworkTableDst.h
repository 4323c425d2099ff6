#pragma once

#include "core/system/Object.h"
#include "core/script/bind/Object.h"

#include <squirrel.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Sqrat {
class Table;
}

namespace Orrery {

// The mirror of a peer's replicated table (`table_parent`, `table_child[i]`). Writes from
// scripts are ignored. A peer only ever adds slots, so a replica refuses an update that would
// take it past NetworkLimits::kLargestPeerTable bytes (names, values and a fixed cost a slot).
// Threads: updates arrive on the transport's receive thread, scripts read on the game thread;
// both under the replica's lock.
class NetworkTableDst : public Object, public std::enable_shared_from_this<NetworkTableDst> {
public:
    struct Slot {
        std::uint8_t type = 0;
        std::vector<std::uint8_t> bytes;
    };

    // A table-update body read and checked, not yet applied.
    struct Update {
        std::uint32_t version = 0;
        std::vector<std::pair<std::string, Slot>> entries;
    };

    enum class Applied { Yes, Malformed, Stale, TooLarge };

    // What a slot costs beside its name and value bytes (map node, string and vector heads).
    static constexpr std::size_t kSlotOverheadBytes = 128;
    // What a slot of this name and value counts against the bound; the writing side counts the same.
    static constexpr std::size_t SlotBytes(std::size_t nameBytes, std::size_t valueBytes)
    {
        return nameBytes + valueBytes + kSlotOverheadBytes;
    }

    explicit NetworkTableDst(HSQUIRRELVM v);

    // Inflates and parses a body (u16 raw length, zlib stream) through the peer body reader;
    // false, with why in refusal when given, when the reader refuses it, an entry runs past the
    // data, an entry's type is one no writer sends, or the entries do not end with the end marker.
    static bool ParseUpdate(const std::uint8_t* body, std::uint32_t length, Update& update,
                            std::string* refusal = nullptr);

    // Applies a table-update body. The replica stays unchanged when the body does not inflate or
    // parse (Malformed, with why in refusal when given), carries a version older than the
    // replica's, or would grow it past its bound.
    Applied ApplyUpdate(const std::uint8_t* body, std::uint32_t length, std::string* refusal = nullptr);
    // Whether body is a copy of the last update applied, of the version the replica holds (a peer
    // sends its update every tick until acknowledged): it can be acknowledged again unread.
    bool HoldsCopy(std::uint32_t version, const std::uint8_t* body, std::uint32_t length);
    // True the first time since the replica was made or cleared: a peer's damaged updates are
    // said once, so a hostile peer repeating them does not fill the log. Any thread.
    bool FirstRefusal() { return !refusalTold_.exchange(true); }
    std::uint32_t Version();
    // The bytes the slots are counted at against the bound.
    std::size_t Bytes();
    // Forgets every slot and the version (a new peer takes the link), and that a refusal was said.
    void Clear();
    // Pushes the value of name, or null, onto v's stack.
    void Push(HSQUIRRELVM v, const std::string& name);

    static void RegisterScript(Sqrat::Table& table);

private:
    std::mutex lock_;
    std::uint32_t version_ = 0;
    std::size_t bytes_ = 0;
    std::unordered_map<std::string, Slot> slots_;  // looked up by name only, never walked in order
    std::vector<std::uint8_t> lastApplied_;  // the body of the update that set version_
    std::atomic<bool> refusalTold_{false};
};

}  // namespace Orrery
