#pragma once

// The reference-counted base of every object of the Direct3D 9 stand-in: the COM base, whose
// QueryInterface answers for the interfaces of D3D9InterfaceIds.h.

#include "host/win32/IUnknown.h"

using ID3D9Unknown = IUnknown;
