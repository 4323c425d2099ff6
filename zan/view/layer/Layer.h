#pragma once

// The record part of a layer (stands in until layers are complete): identity, placement, keys,
// objects stored with the layer, its script, parent links, the associated resource and the self
// reference that owns it. Game thread only; counts of the shared and weak references are atomic.

#include "host/win32/Win32Types.h"
#include "zan/core/document/KeyFrame.h"
#include "zan/core/script/Script.h"
#include "zan/core/serial/Binder.h"

#include <memory>
#include <string>
#include <vector>

namespace Zan {

class Resource;
class ZanData;

class Layer : public BaseSerializable {
public:
    static Binder<Layer>& ClassBinder();
    static void DeclareProperties(TMemBinder<Layer>& properties);

    Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;
    ~Layer() override;

    // A new default layer, held by a copy of its self reference.
    static std::shared_ptr<Layer> CreateShared();
    // The layer is destroyed when its last outside holder lets go.
    void ReleaseSelf();
    std::shared_ptr<Layer> GetSelf() const { return self_; }
    // A loader that discards a layer gives up its self reference.
    void Dispose() override { ReleaseSelf(); }

    bool Save(IFileIO* stream) override;
    // Version 1 only. A record without "useKeyTimeline" (an older file) puts every key at frame
    // 0 for one frame at the layer's position.
    bool Load(IFileIO* stream, int version) override;
    bool QueryType(const std::type_info& type, void** out) override;
    void Release() override { delete this; }
    IPropertyBinder* GetClassId() override { return &ClassBinder(); }

    // A copy without children or parent; keys, layouts and stored objects cloned.
    virtual std::shared_ptr<Layer> Clone();
    virtual HRESULT AssociateResource(Resource* resource);
    // E_FAIL for an empty reference.
    virtual HRESULT SetResource(const std::shared_ptr<Resource>& resource);

    // Appends to the new parent's children (after leaving the old parent's); empty: top layer.
    void SetParent(const std::shared_ptr<Layer>& parent);

    std::vector<std::weak_ptr<Layer>> children;
    std::weak_ptr<Layer> parent;
    bool expand = true;
    int resourceID = -1;
    std::shared_ptr<Resource> resource;
    int layerID = -1;
    int parentID = -1;
    std::string stName = "Layer_";
    bool visible = true;
    bool debugOnly = false;
    bool useKeyTimeline = true;
    float dst_x = 0.0f, dst_y = 0.0f, dst_z = 0.0f;
    float ox = 0.0f, oy = 0.0f, oz = 0.0f;
    float prev_x = 0.0f, prev_y = 0.0f, prev_z = 0.0f;
    std::vector<std::unique_ptr<KeyFrame>> keys;
    // Objects stored with the layer by class id; ended through their disposal.
    std::vector<ISerializable*> timelines;
    Script script;
    int currentKey = -1;
    // The document the layer was loaded into or cloned for (not owned).
    ZanData* document = nullptr;

private:
    struct SelfState {
        bool alive = true;
    };
    std::shared_ptr<SelfState> state_;
    std::shared_ptr<Layer> self_;
};

}  // namespace Zan
