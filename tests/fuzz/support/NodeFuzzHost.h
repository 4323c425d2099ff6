#pragma once

#include "core/script/ScriptHost.h"
#include "core/script/bind/Sqrat.h"
#include "app/system/System.h"
#include "engine/input/InputRecorder.h"
#include "engine/input/InputSingle.h"
#include "network/node/NetworkInputSession.h"
#include "network/node/NetworkStreamingSession.h"
#include "network/node/Node.h"
#include "network/transport/IUDP.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

// A script machine with the real System and, for one input at a time, a server (4 child slots)
// and a client (2 child slots, a parent) over transports that drop everything they are given, so
// fuzz targets can hand a node messages as a peer would and run the ticks that deliver them to
// the scripts. The machine lasts; the nodes are made for each input (Round) and gone after it, so
// an input neither sees what another left nor leaves anything behind (libFuzzer's leak check
// stays on and a finding reproduces alone). Fuzzing thread only.
class NodeFuzzHost {
public:
    class SilentTransport final : public GX4::IUDP {
    public:
        bool Open(std::uint32_t, std::uint16_t, const char*) override { return true; }
        void Close() override {}
        bool Connect(const char*, std::uint16_t, const void*, std::uint16_t) override { return true; }
        void Reconnect() override {}
        void DisconnectParent() override {}
        std::uint32_t IsParentDisconnected() override { return 0; }
        void SendToParent(const void*, std::uint32_t) override {}
        void AcceptChild(std::uint32_t, std::uint32_t, const void*, std::int32_t) override {}
        void RejectChild(std::uint32_t, std::uint32_t, const void*, std::int32_t) override {}
        void DisconnectChild(std::uint32_t, bool) override {}
        void SendToChild(std::uint32_t, const void*, std::uint32_t) override {}
        void SendToAllChildren(const void*, std::uint32_t) override {}
        std::uint32_t GetChildState(std::uint32_t) override { return 0; }
        std::uint32_t GetParentDelay() override { return 40; }
        std::uint32_t GetChildDelay(std::uint32_t) override { return 40; }
        void SetReceiveCallback(GX4::IUDPReceiveCallback*) override {}
        // Whether a link that begins continues the one that ended, as a real transport's join
        // says when the same program joins again (a child into the slot it had).
        bool ParentContinues() override { return rejoins; }
        std::optional<std::uint32_t> ChildContinues(std::uint32_t childIndex) override
        {
            return rejoins ? std::optional(childIndex) : std::nullopt;
        }

        bool rejoins = false;
    };

    // The nodes of one input: fresh on entry, released (with what the scripts made of them) on
    // leaving.
    class Round {
    public:
        explicit Round(NodeFuzzHost& host) : host_(host) { host_.MakeNodes(); }
        ~Round() { host_.Release(); }
        Round(const Round&) = delete;
        Round& operator=(const Round&) = delete;

    private:
        NodeFuzzHost& host_;
    };

    NodeFuzzHost() : vm_(Orrery::CreateScriptVM()), system_(Orrery::System::Create())
    {
        Sqrat::Table systemTable(vm_);
        Sqrat::RootTable(vm_).Bind("orrery", systemTable);
        system_->AttachScriptTable(systemTable);
        Orrery::System::SetInstance(system_);
        sink_ = Compile("return function(...) { foreach (value in vargv) if (typeof value == \"table\") foreach (k, v in value) {} }");
        // Joins are taken or refused by what the request holds, so both answers are reached.
        judge_ = Compile("return function(child, value, request, reply) { reply.child <- child; return request.len() % 2 == 0; }");
        message_ = Compile("return {move = [1, 2], name = \"hero\"}");
    }

    // New nodes, so inputs do not depend on each other.
    void MakeNodes()
    {
        playing_ = false;
        server = Sqrat::SharedPoolAllocator<Orrery::NetworkServer>::Make(vm_);
        client = Sqrat::SharedPoolAllocator<Orrery::NetworkClient>::Make(vm_);
        serverTransport_ = std::make_shared<SilentTransport>();
        clientTransport_ = std::make_shared<SilentTransport>();
        if (!server->InitWith(serverTransport_, 0, 4) || !client->InitWith(clientTransport_, 0, 2))
            std::abort();
        for (Orrery::NetworkNode* node : {static_cast<Orrery::NetworkNode*>(server.get()),
                                          static_cast<Orrery::NetworkNode*>(client.get())}) {
            node->ReceiveFromChild = sink_;
            node->ReceiveFromParent = sink_;
            node->ConnectRequest = judge_;
            node->ConnectComplete = sink_;
            node->ConnectReject = sink_;
            node->DisconnectChild = sink_;
            node->DisconnectParent = sink_;
        }
    }

    // The nodes go, a tick runs what they posted, and the machine frees what only cycles held.
    void Release()
    {
        server.reset();
        client.reset();
        serverTransport_.reset();
        clientTransport_.reset();
        Tick(1);
        sq_collectgarbage(vm_);
    }

    // A match of `devices` players on both nodes (the one before it, if any, becomes the
    // previous match); the server streams it and the client is a spectator as well, so every
    // input and streaming kind has a receiver. Both nodes play it until EndPlay.
    void BeginMatch(int devices = kMatchDevices)
    {
        server->BeginSyncInput(Sqrat::Object(), devices, false);
        for (std::uint16_t w = 0; w < 40; ++w) server->currentInput.load()->recorder->PushWord(0, w);
        if (!server->BeginStreaming()) std::abort();
        client->BeginSyncInput(Sqrat::Object(), devices, false);
        client->BeginStreamingPlay(sink_, sink_);
        playing_ = true;
    }

    // EndSyncInput on both nodes: the game plays no more steps of the match, so the peers'
    // frames are answered at once.
    void EndPlay()
    {
        server->EndSyncInput();
        client->EndSyncInput();
        playing_ = false;
    }

    // One frame of the game: while it plays the match each node calls SyncInput, and the
    // spectator StreamingPlay; a granted step plays one word of every device, so play moves on
    // and what was played can be streamed.
    void Play()
    {
        if (playing_) {
            for (Orrery::NetworkNode* node : {static_cast<Orrery::NetworkNode*>(server.get()),
                                              static_cast<Orrery::NetworkNode*>(client.get())}) {
                if (node->SyncInput()) PlayWords(node->currentInput.load());
            }
        }
        const auto stream = client->stream.load();
        if (client->StreamingPlay()) PlayWords(stream ? stream->input.load() : nullptr);
    }

    // from 0xFF: the client's parent; otherwise child slot from % 4 of the server and from % 2
    // of the client.
    void Deliver(std::uint8_t from, const std::uint8_t* data, std::uint32_t size)
    {
        if (from == 0xFF) {
            client->OnReceiveFromParent(data, size);
        } else {
            server->OnReceiveFromChild(from % 4u, data, size);
            client->OnReceiveFromChild(from % 2u, data, size);
        }
    }

    // The bytes that name an event instead of a sender (Happen). Between the peers coming and
    // going and a tick: 0xFE the client's parent leaves, 0xFD the client's join is accepted,
    // 0xFC it is refused; 0xF8-0xFB child slot (byte & 3) leaves, 0xF0-0xF7 it asks to join (the
    // bytes being a join's request or reply); 0xEF one tick. What the game does: 0xEE both nodes
    // end play (EndSyncInput); 0xED the next match begins (of as many players as its first
    // byte says, 3 for none or 0); 0xEC the client sends its parent a sequenced message, 0xE8-
    // 0xEB the server sends child slot (byte & 3) one and the client child slot (byte & 1) one,
    // whose acknowledgements (Ack messages) the input may bring. 0xE7 turns over whether the
    // links that begin from then on (a join accepted, either way) continue the link that ended
    // before them on both nodes, as a real join says when the same program joins again, so that
    // link's late messages and table acknowledgements meet the new one.
    enum Event : std::uint8_t {
        kRejoins = 0xE7,
        kSendToChild = 0xE8,
        kSendToParent = 0xEC,
        kNextMatch = 0xED,
        kEndPlay = 0xEE,
        kTick = 0xEF,
        kJoinRequest = 0xF0,
        kChildLeaves = 0xF8,
        kJoinRefused = 0xFC,
        kJoinAccepted = 0xFD,
        kParentLeaves = 0xFE,
    };

    // Runs the event the byte names; false for any other byte (a message: Deliver).
    bool Happen(std::uint8_t from, const std::uint8_t* data, std::uint32_t size)
    {
        const std::uint32_t slot = from & 3u;
        if (from == kParentLeaves) {
            client->OnDisconnectParent();
        } else if (from == kJoinAccepted) {
            client->OnConnectComplete(slot, 1, data, size);
        } else if (from == kJoinRefused) {
            client->OnConnectReject(1, data, size);
        } else if (from >= kChildLeaves && from < kJoinRefused) {
            server->OnDisconnectChild(slot);
            client->OnDisconnectChild(slot % 2u);
        } else if (from >= kJoinRequest && from < kChildLeaves) {
            server->OnConnectRequest(slot, from, data, size);
            client->OnConnectRequest(slot % 2u, from, data, size);
        } else if (from == kTick) {
            Tick(1);
        } else if (from == kEndPlay) {
            EndPlay();
        } else if (from == kNextMatch) {
            BeginMatch(size == 0 || data[0] == 0 ? kMatchDevices : data[0]);
        } else if (from == kSendToParent) {
            client->SendToParentAsync(message_, sink_);
        } else if (from >= kSendToChild && from < kSendToParent) {
            server->SendToChildAsync(static_cast<int>(slot), message_, sink_);
            client->SendToChildAsync(static_cast<int>(slot % 2u), message_, sink_);
        } else if (from == kRejoins) {
            serverTransport_->rejoins = !serverTransport_->rejoins;
            clientTransport_->rejoins = serverTransport_->rejoins;
        } else {
            return false;
        }
        return true;
    }

    void Tick(int count)
    {
        for (int i = 0; i < count; ++i) (*system_->GetUpdateSignal())();
    }

    HSQUIRRELVM Vm() const { return vm_; }

    std::shared_ptr<Orrery::NetworkServer> server;
    std::shared_ptr<Orrery::NetworkClient> client;

private:
    Sqrat::Object Compile(const std::string& source)
    {
        if (SQ_FAILED(sq_compilebuffer(vm_, source.c_str(), static_cast<SQInteger>(source.size()), "fuzz", SQTrue)))
            std::abort();
        sq_pushroottable(vm_);
        if (SQ_FAILED(sq_call(vm_, 1, SQTrue, SQTrue))) std::abort();
        Sqrat::Object result = Sqrat::Object::FromStack(vm_, -1);
        sq_pop(vm_, 2);
        return result;
    }

    // A step of the game: every device of the match plays its next word.
    static void PlayWords(const std::shared_ptr<Orrery::NetworkInputSession>& session)
    {
        if (session)
            for (const auto& device : session->devices) device->Update();
    }

    static constexpr int kMatchDevices = 3;

    HSQUIRRELVM vm_;
    std::shared_ptr<Orrery::System> system_;
    Sqrat::Object sink_;
    Sqrat::Object judge_;
    Sqrat::Object message_;
    std::shared_ptr<SilentTransport> serverTransport_;
    std::shared_ptr<SilentTransport> clientTransport_;
    bool playing_ = false;
};
