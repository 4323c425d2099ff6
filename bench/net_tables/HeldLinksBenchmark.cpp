// A server whose table has outgrown one message changes one slot a tick. Child 0 follows every
// change; one or three more children lack the whole table (they never acknowledge, as a hostile
// child, or joined late), so their update is held as too large. The table sync's time over those
// ticks against the same ticks with fewer held children, in one run, and the packs a version.
// Counters: ratio (held children against fewer; target: three cost what one does),
// packs_per_version (of the measured ticks).

#include <benchmark/benchmark.h>

#include "bench/net_tables/ScriptMachine.h"
#include "bench/support/MeasureRatio.h"
#include "core/files/LittleEndian.h"
#include "network/node/NetworkServer.h"
#include "network/node/NetworkTableSrc.h"
#include "network/transport/IUDP.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kChildren = 4;
constexpr int kSlots = 150;
constexpr int kTicks = 60;

// Child slots whose states the benchmark sets; everything sent is dropped.
class SilentTransport final : public GX4::IUDP {
public:
    std::vector<std::uint32_t> childStates = std::vector<std::uint32_t>(kChildren, 1);

    bool Open(std::uint32_t, std::uint16_t, const char*) override { return true; }
    void Close() override {}
    bool Connect(const char*, std::uint16_t, const void*, std::uint16_t) override { return true; }
    void Reconnect() override {}
    void DisconnectParent() override {}
    std::uint32_t IsParentDisconnected() override { return 1; }
    void SendToParent(const void*, std::uint32_t) override {}
    void AcceptChild(std::uint32_t, std::uint32_t, const void*, std::int32_t) override {}
    void RejectChild(std::uint32_t, std::uint32_t, const void*, std::int32_t) override {}
    void DisconnectChild(std::uint32_t, bool) override {}
    void SendToChild(std::uint32_t, const void*, std::uint32_t) override {}
    void SendToAllChildren(const void*, std::uint32_t) override {}
    std::uint32_t GetChildState(std::uint32_t i) override { return i < childStates.size() ? childStates[i] : 1; }
    std::uint32_t GetParentDelay() override { return 0; }
    std::uint32_t GetChildDelay(std::uint32_t) override { return 0; }
    void SetReceiveCallback(GX4::IUDPReceiveCallback*) override {}
};

class HeldChildren {
public:
    explicit HeldChildren(ScriptMachine& machine)
        : v_(machine.vm), server_(Sqrat::SharedPoolAllocator<Orrery::NetworkServer>::Make(v_)),
          link_(std::make_shared<SilentTransport>())
    {
        server_->InitWith(link_, 0, kChildren);
        link_->childStates[0] = 0;
        // Strings that hardly compress, which child 0 follows as they come: the whole table packs
        // to several messages.
        std::uint32_t noise = 1;
        for (int i = 0; i < kSlots; ++i) {
            std::string text(40, ' ');
            for (char& c : text) {
                noise = noise * 1103515245u + 12345u;
                c = static_cast<char>('!' + (noise >> 16) % 90);
            }
            Table().NewSlot("s" + std::to_string(i), TextObject(v_, text));
            Tick();
        }
    }
    // kTicks ticks of one change each, with children 1 to `held` there and never acknowledging.
    void Run(std::uint32_t held)
    {
        for (std::uint32_t child = 1; child < kChildren; ++child) link_->childStates[child] = child <= held ? 0 : 1;
        for (int tick = 0; tick < kTicks; ++tick) {
            Table().NewSlot("v", IntegerObject(v_, ++change_));
            Tick();
        }
    }
    Orrery::NetworkTableSrc& Table() { return *server_->TableSource(); }

private:
    // One pass of the table sync, which child 0 acknowledges.
    void Tick()
    {
        server_->SyncTables();
        std::uint8_t ack[8] = {Orrery::NetworkNode::TableAck};
        GX4::StoreU32(ack + 4, Table().Version());
        server_->OnReceiveFromChild(0, ack, sizeof ack);
    }

    HSQUIRRELVM v_;
    std::shared_ptr<Orrery::NetworkServer> server_;
    std::shared_ptr<SilentTransport> link_;
    SQInteger change_ = 0;
};

// Arguments: the held children of the baseline, then of the measured ticks.
void HeldChildrenAgainstFewer(benchmark::State& state)
{
    ScriptMachine machine;
    {
        HeldChildren server(machine);
        const auto fewer = static_cast<std::uint32_t>(state.range(0));
        const auto held = static_cast<std::uint32_t>(state.range(1));
        std::uint64_t packs = 0;
        std::uint64_t versions = 0;
        Bench::MeasureRatio(
            state, [&] { server.Run(fewer); },
            [&] {
                const std::uint64_t before = server.Table().Packs();
                server.Run(held);
                packs += server.Table().Packs() - before;
                versions += kTicks;
            });
        state.counters["packs_per_version"] = versions ? static_cast<double>(packs) / versions : 0;
    }
}

BENCHMARK(HeldChildrenAgainstFewer)
    ->Args({0, 1})
    ->Args({0, 3})
    ->Args({1, 3})
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

}  // namespace
