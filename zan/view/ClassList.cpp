/*
 * Registers the view layer's classes with the layout library, then the script types of the
 * resources that layers and players take. InitializeGXCommon calls this right after
 * RegisterCoreClasses.
 */
#include "zan/view/IFSMeshLayout.h"
#include "zan/view/OrreryRenderLayout.h"
#include "zan/view/ReservedLayout.h"
#include "zan/view/SpriteLayout.h"
#include "zan/view/ZanLayout.h"
#include "zan/view/ZanView.h"
#include "zan/view/chip/ChipResource.h"
#include "zan/view/chip/Map2DLayout.h"
#include "zan/core/document/Layer.h"
#include "zan/core/document/ScriptResource.h"
#include "zan/core/document/ZanFileResource.h"
#include "zan/view/text/StringLayout.h"
#include "zan/core/resource/BitmapFontResource.h"
#include "zan/core/resource/IFSMeshResource.h"
#include "zan/core/resource/ImageResource.h"
#include "zan/core/resource/RenderTarget.h"

namespace Zan {

void RegisterViewClasses()
{
    SpriteLayout::ClassBinder();
    ZanLayout::ClassBinder();
    StringLayout::ClassBinder();
    ReservedLayout::ClassBinder();
    IFSMeshLayout::ClassBinder();
    Vireo::OrreryRenderLayout::ClassBinder();
    Layer::ClassBinder();
    ChipResource::ClassBinder();
    Map2DLayout::ClassBinder();
    // Script instances of resources that players and layers take as arguments.
    RegisterResourceScriptType<ImageResource>();
    RegisterResourceScriptType<RenderTarget>();
    RegisterResourceScriptType<BitmapFontResource>();
    RegisterResourceScriptType<IFSMeshResource>();
    // ChipResource is both bound as a class above and given a resource script type here.
    RegisterResourceScriptType<ChipResource>();
    RegisterResourceScriptType<ZanFileResource>();
}

}  // namespace Zan
