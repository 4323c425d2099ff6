#include "zan/view/OrreryRenderLayout.h"
#include "zan/view/ReservedLayout.h"
#include "zan/view/ZanView.h"
#include "zan/view/layer/Layer.h"

namespace Zan {

void RegisterViewClasses()
{
    ReservedLayout::ClassBinder();
    Vireo::OrreryRenderLayout::ClassBinder();
    Layer::ClassBinder();
}

}  // namespace Zan
