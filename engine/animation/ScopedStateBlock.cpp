#include "engine/animation/ScopedStateBlock.h"

#include "host/d3d9/IDirect3DStateBlock9.h"
#include "platform/graphics/D3D9DeviceContext.h"

namespace Orrery {

ScopedStateBlock::ScopedStateBlock(const std::shared_ptr<GX4::D3D9DeviceContext>& context) : context_(context)
{
    block_ = context_ ? context_->GetStateBlock() : nullptr;
    if (block_)
        block_->Capture();
}

ScopedStateBlock::~ScopedStateBlock()
{
    // A reset in between replaced the block: the old one is gone and the new one holds nothing.
    if (block_ && context_->GetStateBlock() == block_)
        block_->Apply();
}

}  // namespace Orrery
