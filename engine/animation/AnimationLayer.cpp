#include "engine/animation/AnimationLayer.h"

#include "effect/manager/IFX.h"
#include "engine/animation/LayerPool.h"

namespace Orrery {

SpriteSourceData* SpriteSourceData::Make()
{
    return LayerPool<SpriteSourceData>::Instance().Make();
}

void SpriteSourceData::Release()
{
    LayerPool<SpriteSourceData>::Instance().Destroy(this);
}

SpriteLayerData::~SpriteLayerData()
{
    if (source)
        source->Release();
}

SpriteLayerData* SpriteLayerData::Make()
{
    // The source pool is made first so that it is destroyed last at process exit: layers still
    // in their pools then release their source records into it.
    LayerPool<SpriteSourceData>::Instance();
    return LayerPool<SpriteLayerData>::Instance().Make();
}

void SpriteLayerData::Release()
{
    LayerPool<SpriteLayerData>::Instance().Destroy(this);
}

MaskSpriteLayerData* MaskSpriteLayerData::Make()
{
    LayerPool<SpriteSourceData>::Instance();
    return LayerPool<MaskSpriteLayerData>::Instance().Make();
}

void MaskSpriteLayerData::Release()
{
    LayerPool<MaskSpriteLayerData>::Instance().Destroy(this);
}

FXLayerData* FXLayerData::Make()
{
    return LayerPool<FXLayerData>::Instance().Make();
}

void FXLayerData::Release()
{
    LayerPool<FXLayerData>::Instance().Destroy(this);
}

void DestroyAnimationPools()
{
    // Layers first: they release their source records.
    LayerPool<SpriteLayerData>::Instance().DestroyAll();
    LayerPool<MaskSpriteLayerData>::Instance().DestroyAll();
    LayerPool<FXLayerData>::Instance().DestroyAll();
    LayerPool<SpriteSourceData>::Instance().DestroyAll();
}

}  // namespace Orrery
