#pragma once

// The reference-counted base of every object of the Direct3D 9 stand-in. An object lives while
// its count is above zero; Release returns the new count and destroys the object at zero.

#include "host/win32/Win32Types.h"

class ID3D9Unknown {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~ID3D9Unknown() = default;
};
