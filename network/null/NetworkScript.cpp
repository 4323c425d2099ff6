/*
 * Each of the four network classes' RegisterScript leaves the given script table unchanged, adding
 * no bindings.
 */
#include "network/null/NetworkScript.h"

namespace Orrery {

void NetworkServer::RegisterScript(Sqrat::Table&) {}

void NetworkClient::RegisterScript(Sqrat::Table&) {}

void NetworkTableSrc::RegisterScript(Sqrat::Table&) {}

void NetworkTableDst::RegisterScript(Sqrat::Table&) {}

}  // namespace Orrery
