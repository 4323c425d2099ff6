#include "zan/view/OrreryRenderLayout.h"
#include "zan/view/ReservedLayout.h"
#include "zan/view/ZanView.h"

namespace Zan {

void RegisterViewClasses()
{
    ReservedLayout::ClassBinder();
    Vireo::OrreryRenderLayout::ClassBinder();
}

}  // namespace Zan
