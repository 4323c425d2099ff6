#pragma once

#include "network/transport/EndpointRecord.h"
#include "network/transport/SessionId.h"
#include "tests/fuzz/seeds/SeedFolder.h"

namespace Seeds {

// The udp_datagram target's seeds of join probes and requests from many ports, their paces,
// attempts older than one taken, and a join invited and redirected again and again. `session`
// is the target's, `other` the endpoint of sender byte 3.
void TransportJoinSeeds(SeedFolder& folder, const GX4::SessionId& session, const GX4::EndpointRecord& other);

}  // namespace Seeds
