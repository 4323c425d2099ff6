#pragma once

#include "core/system/Object.h"
#include "core/script/bind/Object.h"

#include <squirrel.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Sqrat {
class Table;
}

namespace Orrery {

// Replicated value types on the wire; 4 marks a slot whose value has no replicable bytes.
enum class ReplicaType : std::uint8_t { Integer = 0, Float = 1, Bool = 2, String = 3, None = 4, End = 5 };

// The table a node's scripts write (`table_this`): every change gets a new version, and peers
// receive the slots newer than what they acknowledged. Threads: script access and Serialize on
// the game thread; everything under the table's lock.
class NetworkTableSrc : public Object, public std::enable_shared_from_this<NetworkTableSrc> {
public:
    struct Slot {
        std::uint32_t version = 0;
        Sqrat::Object value;
        ReplicaType type = ReplicaType::None;
        std::vector<std::uint8_t> bytes;
    };

    explicit NetworkTableSrc(HSQUIRRELVM v);
    ~NetworkTableSrc() override;

    // The script's new-slot operator: always a change.
    // Both answer why a table update could not carry the slot as it is (a name or a string past
    // 255 bytes, an integer past 32 bits) or a peer's replica would refuse it (the table would
    // pass NetworkLimits::kLargestPeerTable bytes as a replica counts them), leaving the table
    // unchanged, or "" when it is taken.
    std::string NewSlot(const std::string& name, const Sqrat::Object& value);
    // Plain assignment: a change only when the value differs.
    std::string Set(const std::string& name, const Sqrat::Object& value);
    Sqrat::Object Get(const std::string& name);

    // Writes the table-update body (u16 raw length, zlib stream) of every slot newer than
    // since; 0 when it does not fit. `rawLength`, when given, takes the length before
    // compression, also when it does not fit.
    std::uint32_t Serialize(std::uint8_t* destination, std::uint32_t capacity, std::uint32_t since,
                            std::uint32_t* rawLength = nullptr);

    // The table-update body of every slot newer than `since`, at the present version.
    struct PackedUpdate {
        std::uint32_t version = 0;
        // Empty when it does not fit one message.
        std::vector<std::uint8_t> body;
        // Its length packed, also when that passes one message; 0 when it could not be packed.
        std::uint32_t packedLength = 0;
        std::uint32_t rawLength = 0;
    };
    // The update for peers that acknowledged `since`, packed once while the version stays,
    // whoever it goes to: every peer that lacks the same slots (each newcomer, each peer whose
    // update is held as too large) shares it, and sending it again packs nothing.
    std::shared_ptr<const PackedUpdate> UpdateSince(std::uint32_t since);
    std::uint32_t Version();
    // How many update bodies the table has deflated: tests and benchmarks count the work by it.
    std::uint64_t Packs();
    // Moves the version on without changing a slot, so that no version sent from now on was sent
    // before; answers the new version.
    std::uint32_t Advance();

    // Runs after every change, with the table's lock held.
    std::function<void()> Changed;

    static void RegisterScript(Sqrat::Table& table);

private:
    void Store(Slot& slot, const Sqrat::Object& value);
    // Gives the slot its new value and version (the lock held), unless the table would pass
    // what a replica holds: then why.
    std::string Change(Slot& slot, const std::string& name, const Sqrat::Object& value);
    // The raw data of every slot newer than since (the lock held), counted as a pack.
    std::vector<std::uint8_t> RawSince(std::uint32_t since);

    std::mutex lock_;
    std::uint32_t version_ = 0;
    std::map<std::string, Slot> slots_;
    std::size_t bytes_ = 0;  // the slots as a replica counts them
    std::uint64_t packs_ = 0;
    // The updates packed at packedVersion_, by the version they start after.
    std::uint32_t packedVersion_ = 0;
    std::map<std::uint32_t, std::shared_ptr<const PackedUpdate>> packed_;
};

}  // namespace Orrery
