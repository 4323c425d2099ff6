// A server and three clients on 127.0.0.1 play a four-player lockstep match for 10,000 ticks at
// 60 ticks a second, every datagram delayed 20 ms one way and 5% of them lost (seeded) by the
// transports' links. A spectator joins the server at tick 3,000. Counters: steps per tick of
// the slowest player (target >= 0.97), the longest stall in ticks, datagrams sent per tick and
// player, whether all streams are identical, and the ticks the spectator took to hold every
// word the match had when it joined (target <= 900), and how far behind their owners the
// copies of direct and relayed devices run on average (in words).

#include <benchmark/benchmark.h>

#include "core/script/ScriptHost.h"
#include "core/script/bind/Sqrat.h"
#include "app/system/System.h"
#include "bench/net_lockstep/DelayedLossyLink.h"
#include "engine/input/InputRecorder.h"
#include "engine/input/InputSingle.h"
#include "host/udp/UdpSocket.h"
#include "network/node/NetworkInputSession.h"
#include "network/node/NetworkStreamingSession.h"
#include "network/node/Node.h"
#include "network/node/ScriptInstance.h"
#include "network/transport/UDP.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kTicks = 10000;
constexpr int kPlayers = 4;
constexpr int kSpectatorJoins = 3000;
// 16,667 microseconds is one sixtieth of a second.
constexpr auto kTick = std::chrono::microseconds(16667);

// steps counts lockstep steps taken, lastStep is the tick of the most recent step, and
// longestStall is the widest gap seen between that and the current tick.
struct Player {
    std::shared_ptr<Orrery::NetworkNode> node;
    std::shared_ptr<DelayedLossyLink> link;
    std::shared_ptr<Orrery::InputSingle> local;
    std::uint64_t steps = 0;
    int lastStep = 0;
    int longestStall = 0;
};

// How many words each player's copy of another player's device is behind that player's own,
// sampled at the end of every tick: words from the server come straight, a client's words reach
// the other clients through the server.
struct WordLag {
    // Index 0 holds direct samples and index 1 holds relayed ones; the bool is used as the index.
    double sum[2] = {};
    std::uint64_t samples[2] = {};

    void Sample(const std::vector<Player>& players)
    {
        std::vector<std::uint32_t> own(players.size());
        for (const Player& player : players) {
            const auto session = player.node->currentInput.load();
            // Each player's own written count for its local device, stored by that device's index
            // so the copies can be compared against it.
            own[session->localIndex] = session->Written(session->localIndex);
        }
        for (std::size_t p = 0; p < players.size(); ++p) {
            const auto session = players[p].node->currentInput.load();
            for (std::uint32_t d = 0; d < own.size(); ++d) {
                if (d == session->localIndex) continue;
                // Relayed when neither the observer nor the owner is the server (player 0), since
                // a client's words reach another client only through the server.
                const bool relayed = p != 0 && d != 0;
                // For example, if the owner has written 120 words and this copy holds 117, the lag
                // sample is 3.
                sum[relayed] += static_cast<double>(own[d]) - session->Written(d);
                ++samples[relayed];
            }
        }
    }
    // Returns 0 when nothing of that kind was sampled.
    double Mean(bool relayed) const { return samples[relayed] ? sum[relayed] / samples[relayed] : 0.0; }
};

std::shared_ptr<DelayedLossyLink> NewLink(std::uint32_t seed)
{
    // Each caller passes its own seed, so every link loses a different but repeatable 5% of its
    // datagrams after a 20 ms delay.
    return std::make_shared<DelayedLossyLink>(std::make_shared<Host::UdpSocket>(), std::chrono::milliseconds(20), 0.05,
                                              seed);
}

std::shared_ptr<GX4::UDP> NewTransport(const std::shared_ptr<DelayedLossyLink>& link)
{
    GX4::UDP::Options options;
    options.link = link;
    return std::make_shared<GX4::UDP>(options);
}

Sqrat::Object EmptyTable(HSQUIRRELVM v)
{
    sq_newtable(v);
    // The Object takes its own reference to the table, so the stack slot can be popped and the
    // stack stays balanced.
    Sqrat::Object table = Sqrat::Object::FromStack(v, -1);
    sq_pop(v, 1);
    return table;
}

std::vector<std::uint16_t> WordsOf(Orrery::NetworkInputSession& session, std::uint32_t device)
{
    // Sized to the device's written count, then filled from word 0.
    std::vector<std::uint16_t> words(session.Written(device));
    session.recorder->ReadWords(device, words, 0, static_cast<std::uint32_t>(words.size()));
    return words;
}

void FourPlayers(benchmark::State& state)
{
    HSQUIRRELVM v = Orrery::CreateScriptVM();
    Sqrat::Table systemTable(v);
    Sqrat::RootTable(v).Bind("orrery", systemTable);
    auto system = Orrery::System::Create();
    system->AttachScriptTable(systemTable);
    Orrery::System::SetInstance(system);
    // Called once per benchmark tick to drive the system's update.
    auto& tick = *system->GetUpdateSignal();
    {
        // Nodes and sessions live in this scope so that they are gone before the system is
        // released and the VM is closed.
        std::vector<Player> players(kPlayers);
        auto server = Sqrat::SharedPoolAllocator<Orrery::NetworkServer>::Make(v);
        players[0].node = server;
        players[0].link = NewLink(1);
        auto serverTransport = NewTransport(players[0].link);
        if (!server->InitWith(serverTransport, 0, kPlayers)) {
            state.SkipWithError("the server cannot open its socket");
            return;
        }
        // Clients and the spectator connect to whatever port the server's transport reports.
        const std::uint16_t port = serverTransport->OwnEndpoint().Port();
        for (int p = 1; p < kPlayers; ++p) {
            auto client = Sqrat::SharedPoolAllocator<Orrery::NetworkClient>::Make(v);
            players[p].node = client;
            players[p].link = NewLink(static_cast<std::uint32_t>(p + 1));
            client->InitWith(NewTransport(players[p].link), 0, 1);
            client->Connect("127.0.0.1", port, EmptyTable(v));
            // One at a time, so the players take child slots 0, 1 and 2.
            for (int t = 0; t < 1200 && server->Transport()->GetChildState(static_cast<std::uint32_t>(p - 1)) != 0; ++t) {
                tick();
                std::this_thread::sleep_for(kTick);
            }
        }
        for (auto& player : players) {
            player.local = Sqrat::SharedPoolAllocator<Orrery::InputSingle>::Make(v);
            player.node->BeginSyncInput(Orrery::ScriptInstance(v, player.local), kPlayers, false);
        }
        server->BeginStreaming();

        std::shared_ptr<Orrery::NetworkClient> spectator;
        std::vector<std::uint32_t> target;
        int caughtUp = -1;
        WordLag lag;
        for (auto _ : state) {
            // Deadlines advance from a fixed start, so sleep_until keeps the 60 Hz pace however
            // long each tick's work takes.
            auto next = std::chrono::steady_clock::now();
            for (int t = 0; t < kTicks; ++t) {
                next += kTick;
                tick();
                for (int p = 0; p < kPlayers; ++p) {
                    Player& player = players[p];
                    GX4::INPUTDEVICESTATE& sample = *player.local->GetState();
                    // x cycles through -1, 0 and 1, changing every 11 ticks with each player
                    // offset; at t=22 and p=1, (2+1)%3-1 gives -1. Button p toggles every 5 ticks.
                    sample.x = (t / 11 + p) % 3 - 1;
                    sample.b[p] = (t / 5) % 2;
                    const auto session = player.node->currentInput.load();
                    // Drains every step that is ready this tick, updating the session's devices
                    // after each one.
                    while (player.node->SyncInput()) {
                        for (auto& device : session->devices) device->Update();
                        ++player.steps;
                        player.lastStep = t;
                    }
                    // Ticks since this player's last step; a player that stepped this tick adds 0.
                    player.longestStall = std::max(player.longestStall, t - player.lastStep);
                }
                lag.Sample(players);
                if (t == kSpectatorJoins) {
                    spectator = Sqrat::SharedPoolAllocator<Orrery::NetworkClient>::Make(v);
                    // Its link is not among the players' links, so its datagrams are left out of
                    // the datagram count.
                    spectator->InitWith(NewTransport(NewLink(99)), 0, 0);
                    spectator->Connect("127.0.0.1", port, EmptyTable(v));
                    spectator->BeginStreamingPlay(Sqrat::Object(), Sqrat::Object());
                    const auto session = server->currentInput.load();
                    // The target is the server's written count for each device at the join tick.
                    for (std::uint32_t d = 0; d < kPlayers; ++d) target.push_back(session->Written(d));
                }
                if (spectator && caughtUp < 0) {
                    const auto stream = spectator->stream.load();
                    const auto played = stream ? stream->input.load() : nullptr;
                    bool all = played != nullptr;
                    // Caught up once the spectator's played stream holds at least the target count
                    // for every device; it stays -1 if that never happens.
                    for (std::uint32_t d = 0; all && d < kPlayers; ++d) all = played->Written(d) >= target[d];
                    if (all) caughtUp = t - kSpectatorJoins;
                }
                std::this_thread::sleep_until(next);
            }
        }
        // The slowest player's step total sets steps_per_tick.
        std::uint64_t fewest = players[0].steps;
        int stall = 0;
        std::uint64_t datagrams = 0;
        for (const Player& player : players) {
            fewest = std::min(fewest, player.steps);
            stall = std::max(stall, player.longestStall);
            datagrams += player.link->Sent();
        }
        bool identical = true;
        for (std::uint32_t d = 0; d < kPlayers; ++d) {
            const auto reference = WordsOf(*players[0].node->currentInput.load(), d);
            for (const Player& player : players) {
                const auto words = WordsOf(*player.node->currentInput.load(), d);
                // Only the common prefix is compared, so a copy that merely lags behind the
                // reference does not count as a mismatch.
                const std::size_t common = std::min(words.size(), reference.size());
                identical = identical && std::equal(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(common),
                                                    reference.begin());
            }
        }
        state.counters["steps_per_tick"] = static_cast<double>(fewest) / kTicks;
        state.counters["longest_stall_ticks"] = stall;
        // Sums every player link's Sent(), which includes dropped datagrams, then divides by ticks
        // and by players.
        state.counters["datagrams_per_tick_per_player"] = static_cast<double>(datagrams) / kTicks / kPlayers;
        state.counters["identical"] = identical ? 1 : 0;
        state.counters["spectator_catch_up_ticks"] = caughtUp;
        state.counters["direct_lag_words"] = lag.Mean(false);
        state.counters["relayed_lag_words"] = lag.Mean(true);
    }
    system->Release();
    sq_close(v);
}

BENCHMARK(FourPlayers)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
