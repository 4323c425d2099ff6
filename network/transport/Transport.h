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
// - Threads: a receive thread runs the link and Dispatch (all handlers and the records of
//   addresses); a probe thread keeps links alive and measures delays; a join thread runs while
//   the node looks for its parent. Close and the destructor stop them; waits are condition
//   waits. Connect, Reconnect, DisconnectParent and Close run one at a time; one called from a
//   callback gives up when Close has begun or its own join thread is being joined. A join thread
//   stopped from its own callback is joined by the next stop or by Close, never detached.
// - Locks: each slot's lock guards all it knows of its link (state, endpoint, token, secret,
//   counters, times, data, delay samples, whether it reaches newcomers), held once for a whole
//   pass over the link; the candidates lock guards the join loop's targets and whether it runs;
//   the send lock the shared buffer of data datagrams. No path holds two of them; callbacks run
//   with none.
// - The address check: a joiner proves its address before the node keeps, tells or sends
//   anything for it. Its join probes and requests must echo a ticket the node sent to that
//   address for the attempt (AddressProof: keyed, checked when it comes back, nothing stored);
//   until then each draws one address check (kind 20), smaller than itself.
// - Secrets shown per node asked: a joining node draws a key for each attempt and shows every
//   node it asks a secret of its own made from it (SecretShownTo). Every answer to the join
//   (address check, invitation, acceptance, rejection, redirect, introduction) carries back the
//   secret shown to the node that answers, and the joining node believes none without it, so no
//   node it asked can answer in another's name.
// - Link secrets: the parent draws 64 random bits when it accepts and sends them in its
//   acceptance alone, to the proven address. Every datagram of the made link (probes and their
//   answers, data of kinds 14 and 17, leave and disconnect notices, what the parent introduces or
//   relays to its child, a child's report of a greeting) carries it; one check (PeerFields::IsLink)
//   takes a datagram for a link only when the link is Connected, the sender is its endpoint and
//   both its token and its secret match, so an ended link's datagram never reaches the link that
//   took its place, and address and token alone stand for nothing.
// - What a node knows of a link lives with the link, in its slot, and ends when the link ends or
//   the slot is taken again: its delay (only probes sent after the other end was heard on the link
//   are timed), the round trip of the join that made it (the joiner's from its first request to
//   the acceptance, the parent's the age of the proof ticket the joiner echoed), and for a child
//   whether it reaches newcomers (set by its report, proven by the link's secret; a full node
//   passes joiners on to such children for as long as they are linked).
//   Records kept of addresses that only probed (TransportTiming::joinRecordLimit, forgotten
//   after joinRecordLifetimeMs) hold nothing about a link.
// - How long an answer on a link may take, as the link has shown it (IUDP::ParentRoundTripShown):
//   its slowest recent round trip, or before one is timed its join's; none before the other end
//   was heard on it; never more than the slowest path a join completes over
//   (TransportTiming::LongestJoinRoundTripMs), so no peer's late answers stretch a wait past it.
// - Whether a new link continues an ended one of the same two programs is decided once, by the
//   parent from the link secret the request names, and said in its acceptance (ParentContinues,
//   ChildContinues).
// - Limits: data payloads up to 1,279 bytes; requests and answers up to 65,535 bytes in 512-byte
//   fragments. Every datagram is checked for size and sender before anything is read from it (one
//   table of kinds in UDPDispatch.cpp says which size and sender each must have); what a stranger
//   can make the node send or keep is paced and bounded (TransportTiming).

#include "network/transport/IUDP.h"
#include "network/transport/IUDPReceiveCallback.h"
#include "network/transport/UDP.h"
