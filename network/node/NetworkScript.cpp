/*
 * Registers the script classes of network play, NetworkClient and NetworkServer, on a script table
 * through Sqrat. BindShared lays the surface both classes share onto a class binding: small
 * lambdas that forward each script call to the C++ member, plus variables read and written
 * straight on NetworkNode's fields. NetworkClient then adds the parent-side calls (connecting,
 * messaging its parent, playing a stream), while NetworkServer gets the shared surface only. Each
 * class must be fully bound before table.Bind publishes it under its script name.
 */
#include "core/script/bind/Sqrat.h"
#include "network/node/NetworkClient.h"
#include "network/node/NetworkServer.h"
#include "network/node/NetworkTableDst.h"
#include "network/node/NetworkTableSrc.h"

namespace Orrery {

namespace {

// What both classes offer, in the order of their script surface.
template <class C, class Binding>
void BindShared(Binding& cls)
{
    // Each lambda takes the object by reference and passes the script's arguments through
    // unchanged. The Var entries name NetworkNode members, so both derived classes expose the same
    // base fields under the same names.
    cls.Func("Init", [](C& self, int port, int childSlots) { return self.Init(port, childSlots); })
        .Func("GetChildDelay", [](C& self, int childIndex) { return self.GetChildDelay(childIndex); })
        .Func("BeginSyncInput", [](C& self, Sqrat::Object deviceObject, int deviceCount,
                                   bool flag) { self.BeginSyncInput(deviceObject, deviceCount, flag); })
        .Func("EndSyncInput", [](C& self) { return self.EndSyncInput(); })
        .Func("SyncInput", [](C& self) { return self.SyncInput(); })
        .Func("SetLocalInputDevice", [](C& self, Sqrat::Object deviceObject) { self.SetLocalInputDevice(deviceObject); })
        .Func("GetInputDelay", [](C& self, int deviceIndex) { return self.GetInputDelay(deviceIndex); })
        .Func("SendToChild", [](C& self, int childIndex, Sqrat::Object table) { return self.SendToChild(childIndex, table); })
        .Func("SendToChildSync",
              [](C& self, int childIndex, Sqrat::Object table) { return self.SendToChildSync(childIndex, table); })
        .Func("SendToChildAsync", [](C& self, int childIndex, Sqrat::Object table,
                                     Sqrat::Object function) { self.SendToChildAsync(childIndex, table, function); })
        .Func("BeginStreaming", [](C& self) { return self.BeginStreaming(); })
        .Func("EndStreaming", [](C& self) { self.EndStreaming(); })
        .Var("table_this", &NetworkNode::table_this)
        .Var("table_child", &NetworkNode::table_child)
        .Var("device", &NetworkNode::device)
        .Var("recorder", &NetworkNode::recorder)
        .Var("ConnectRequest", &NetworkNode::ConnectRequest)
        .Var("DisconnectChild", &NetworkNode::DisconnectChild)
        .Var("ReceiveFromChild", &NetworkNode::ReceiveFromChild);
}

}  // namespace

void NetworkClient::RegisterScript(Sqrat::Table& table)
{
    // The class is built on the table's own VM, so its bindings live where scripts that see this
    // table run.
    HSQUIRRELVM v = table.GetVM();
    Sqrat::Class<NetworkClient, Sqrat::SharedPoolAllocator<NetworkClient>> client(v, "NetworkClient");
    // The shared surface goes on first; the calls chained after it are the ones only a client has.
    BindShared<NetworkClient>(client);
    client
        .Func("Connect", [](NetworkClient& self, const std::string& host, int port,
                            Sqrat::Object request) { return self.Connect(host, port, request); })
        .Func("Reconnect", [](NetworkClient& self) { self.Reconnect(); })
        .Func("GetConnectState", [](NetworkClient& self) { return self.GetConnectState(); })
        .Func("GetParentDelay", [](NetworkClient& self) { return self.GetParentDelay(); })
        .Func("SendToParent", [](NetworkClient& self, Sqrat::Object t) { return self.SendToParent(t); })
        .Func("SendToParentSync", [](NetworkClient& self, Sqrat::Object t) { return self.SendToParentSync(t); })
        .Func("SendToParentAsync",
              [](NetworkClient& self, Sqrat::Object t, Sqrat::Object f) { self.SendToParentAsync(t, f); })
        .Func("BeginStreamingPlay", [](NetworkClient& self, Sqrat::Object start,
                                       Sqrat::Object end) { return self.BeginStreamingPlay(start, end); })
        .Func("StreamingPlay", [](NetworkClient& self) { return self.StreamingPlay(); })
        .Var("table_parent", &NetworkNode::table_parent)
        .Var("ConnectComplete", &NetworkNode::ConnectComplete)
        .Var("ConnectReject", &NetworkNode::ConnectReject)
        .Var("DisconnectParent", &NetworkNode::DisconnectParent)
        .Var("ReceiveFromParent", &NetworkNode::ReceiveFromParent);
    // Binding last makes the class visible to scripts only once every function and variable is on
    // it.
    table.Bind("NetworkClient", client);
}

void NetworkServer::RegisterScript(Sqrat::Table& table)
{
    HSQUIRRELVM v = table.GetVM();
    Sqrat::Class<NetworkServer, Sqrat::SharedPoolAllocator<NetworkServer>> server(v, "NetworkServer");
    // A server binds nothing beyond the shared surface: it has no parent, so no parent calls or
    // variables.
    BindShared<NetworkServer>(server);
    table.Bind("NetworkServer", server);
}

}  // namespace Orrery
