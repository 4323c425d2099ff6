#pragma once

#include "app/script/bind/Table.h"

// The script classes of network play. Until network play is built, registering them binds
// nothing.

namespace Orrery {

class NetworkServer {
public:
    static void RegisterScript(Sqrat::Table& table);
};

class NetworkClient {
public:
    static void RegisterScript(Sqrat::Table& table);
};

class NetworkTableSrc {
public:
    static void RegisterScript(Sqrat::Table& table);
};

class NetworkTableDst {
public:
    static void RegisterScript(Sqrat::Table& table);
};

}  // namespace Orrery
