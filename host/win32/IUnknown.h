#pragma once

// The reference-counted COM base shared by the Direct3D and DirectSound stand-ins: an object
// lives while its count is above zero; Release returns the new count and destroys the object at
// zero; QueryInterface gives the object as another interface it implements (add-referenced) or
// E_NOINTERFACE.

#include "host/win32/Win32Types.h"

inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);

class IUnknown {
public:
    virtual HRESULT QueryInterface(const GUID& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};
