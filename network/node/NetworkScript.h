#pragma once

// The script classes of network play, as the system's class list registers them.
#include "network/node/NetworkClient.h"
#include "network/node/NetworkServer.h"
#include "network/node/NetworkTableDst.h"
#include "network/node/NetworkTableSrc.h"
