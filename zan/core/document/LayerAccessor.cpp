/*
 * Non-owning handles that let a controller reach a layer's key frames and parent. GetKeyFrame
 * allocates with nothrow, so an allocation failure also yields null. SetLayout makes the key share
 * the given layout handle.
 */
#include "zan/core/document/LayerAccessor.h"

#include <algorithm>
#include <new>

#include "zan/core/document/KeyFrame.h"
#include "zan/core/document/Layer.h"

namespace Zan {

int KeyFrameAccessor::SetLayout(const std::shared_ptr<LayerLayout>& layout)
{
    if (!layout)
        return -1;
    key_->layout = layout;
    return 0;
}

int LayerAccessor::GetKeyFrameCount() const { return static_cast<int>(layer_->keys.size()); }

KeyFrameAccessor* LayerAccessor::GetKeyFrame(int index) const
{
    if (index < 0 || index >= GetKeyFrameCount())
        return nullptr;
    return new (std::nothrow) KeyFrameAccessor(layer_->keys[static_cast<std::size_t>(index)].get());
}

int LayerAccessor::AddKeyFrame(KeyFrame* key)
{
    if (key == nullptr)
        return -1;
    // The layer's unique_ptr takes ownership of the key. Its layout's owner is not set here.
    layer_->keys.emplace_back(key);
    return GetKeyFrameCount() - 1;
}

int LayerAccessor::SetParent(const std::shared_ptr<Layer>& parent)
{
    layer_->SetParent(parent);
    return 0;
}

}  // namespace Zan
