#pragma once

#include "host/d3d9/IDirect3DResource9.h"

// What every texture kind shares; SetTexture takes this.
class IDirect3DBaseTexture9 : public IDirect3DResource9 {
public:
    virtual DWORD GetLevelCount() = 0;

protected:
    ~IDirect3DBaseTexture9() = default;
};
