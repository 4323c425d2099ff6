#pragma once

// The engine side of network play, in one include.
//
// How it works:
// - NetworkClient and NetworkServer are NetworkNode objects that scripts create (pooled, shared
//   between the machine and the engine). Each owns one transport (network/transport) and is its
//   receive callback; Init creates the transport, the node's replicated table (`table_this`) and
//   one replica per peer (`table_parent`, `table_child`).
// - Threads: transport callbacks come on the transport's receive, probe and join threads. They
//   never call a script: PostToGameThread hands the work to the next tick of the System's update
//   signal, holding the node weakly, so a node the scripts drop is destroyed at once and its
//   pending deliveries find it gone. Per-tick jobs (table replication, asynchronous resends)
//   hold the node weakly too. Acknowledgements run on the receive thread, each on the PeerLink
//   of the peer that sent it (network/node/PeerLink.h), which owns what the node holds of it.
// - Messages: their kinds and field offsets are named once, in NodeMessages.h; every kind is
//   checked for its fixed length; tables from peers inflate to at most kLargestPeerTable bytes;
//   payloads of 1,280 bytes or more never travel (sync sends fail, async sends report false at
//   the next tick).
// - Destruction closes the transport (joining its threads) before anything else is released.

#include "network/node/NetworkClient.h"
#include "network/node/NetworkNode.h"
#include "network/node/NetworkServer.h"
#include "network/node/NetworkTableDst.h"
#include "network/node/NetworkTableSrc.h"
