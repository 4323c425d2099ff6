#pragma once

#include <memory>

namespace Zan {

class KeyFrame;
class Layer;
class LayerLayout;

// A small handle on one key frame (not owned), handed out by LayerAccessor.
class KeyFrameAccessor {
public:
    explicit KeyFrameAccessor(KeyFrame* key) : key_(key) {}
    // -1 for an empty handle (dropped); else the key shares the layout (the old one let go); 0.
    int SetLayout(const std::shared_ptr<LayerLayout>& layout);
    KeyFrame* Get() const { return key_; }

private:
    KeyFrame* key_;
};

// A small handle on one layer (not owned), handed out by the document controller.
class LayerAccessor {
public:
    explicit LayerAccessor(Layer* layer) : layer_(layer) {}
    int GetKeyFrameCount() const;
    // A new handle the caller deletes; null outside [0, count).
    KeyFrameAccessor* GetKeyFrame(int index) const;
    // -1 for null; else appends (the layer owns the key) and answers its index.
    int AddKeyFrame(KeyFrame* key);
    // Detaches from the old parent's children and attaches to the new one (none when empty).
    int SetParent(const std::shared_ptr<Layer>& parent);
    Layer* Get() const { return layer_; }

private:
    Layer* layer_;
};

}  // namespace Zan
