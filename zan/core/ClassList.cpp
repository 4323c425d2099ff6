/*
 * Registers the core library's classes by calling each class's static ClassBinder in one fixed
 * sequence, keeping no state of its own.
 */
#include "zan/core/ZanCore.h"

#include "zan/core/document/KeyFrame.h"
#include "zan/core/document/TimeLine.h"
#include "zan/core/document/ZanFileResource.h"
#include "zan/core/document/ZanFileResourceInfo.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/resource/BitmapFontResource.h"
#include "zan/core/resource/IFSMeshResource.h"
#include "zan/core/resource/IFSResourceInfo.h"
#include "zan/core/resource/ImageResource.h"
#include "zan/core/resource/RenderTarget.h"
#include "zan/core/resource/TextureResourceInfo.h"
#include "zan/core/script/Script.h"

namespace Zan {

// The library's classes in the order of their registration; each entry makes the class's binder.
void RegisterCoreClasses()
{
    // The order of these calls is the registration order, so moving a line changes when that class
    // is registered relative to the others.
    ImageResource::ClassBinder();
    RenderTarget::ClassBinder();
    BitmapFontResource::ClassBinder();
    IFSMeshResource::ClassBinder();
    TextureResourceInfo::ClassBinder();
    IFSResourceInfo::ClassBinder();
    Script::ClassBinder();
    KeyFrame::ClassBinder();
    TimeLine::ClassBinder();
    ZanData::ClassBinder();
    ZanFileResource::ClassBinder();
    ZanFileResourceInfo::ClassBinder();
}

}  // namespace Zan
