#pragma once

// The datagram transport under network play, in one include.
//
// How it works:
// - GX4::UDP is one node of a tree of peers: at most one parent link and a fixed number of child
//   slots (at most 256, since a slot index travels as one byte). The node above talks to it
//   through GX4::IUDP and hears from it through GX4::IUDPReceiveCallback.
// - The protocol core (UDPDispatch.cpp, the probe round and the join pass in UDP.cpp) never
//   touches a socket: it sends through a Host::DatagramLink and reads time from a clock, both
//   given at construction. The system's UDP socket (host/udp) is the default link; tests give a
//   memory link and drive the core by hand, without threads (Options::threads = false).
// - Threads: a receive thread runs the link and Dispatch (all handlers and the join records);
//   a probe thread keeps links alive and measures delays; a join thread runs while the node
//   looks for its parent. Close and the destructor stop them; waits are condition waits.
//   Connect, Reconnect, DisconnectParent and Close run one at a time; one called from a callback
//   gives up when Close has begun or its own join thread is being joined. A join thread stopped
//   from its own callback is joined by the next stop or by Close, never detached.
// - Locks: each slot's lock guards all it knows of its link (state, endpoint, token, counters,
//   times, data, masks, delay samples), held once for a whole pass over the link; the
//   candidates lock guards the join loop's targets and whether it runs; the send lock the shared
//   buffer of data datagrams. No path holds two of them; callbacks run with none.
// - Limits: data payloads up to 1,279 bytes; requests and answers up to 65,535 bytes in 512-byte
//   fragments; join records at most TransportTiming::joinRecordLimit, forgotten after a minute.
// - Every datagram is checked for size, sender and token before anything is read from it;
//   datagrams from endpoints that are not the expected peer for their kind are dropped (one table
//   of kinds in UDPDispatch.cpp says which size and sender each must have).
// - A joiner proves its address before the node keeps, tells or sends anything for it: its join
//   probes and requests must echo a ticket the node sent to that address for the attempt
//   (AddressProof: keyed, checked when it comes back, nothing stored). Until then each draws one
//   address check, smaller than itself. Answers to a join carry the attempt's 64-bit secret, and
//   the joining node believes none without it. Data
//   datagrams of a link made by two nodes of this form name the link's token (ParentLinkData,
//   ChildLinkData; a join says whether both ends speak it, and a link to an older node keeps the
//   first form): one check (TakesData) takes them by the link's state, endpoint and token, so an
//   ended link's datagram never reaches the link that took its place. Whether a new link
//   continues an ended one of the same two programs is decided once, by the parent from what
//   the request names, and said in its acceptance (ParentContinues, ChildContinues).

#include "network/transport/IUDP.h"
#include "network/transport/IUDPReceiveCallback.h"
#include "network/transport/UDP.h"
