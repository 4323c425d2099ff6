#pragma once

// Resources of layout documents (images, render targets, nested documents, fonts, meshes, chip
// sets) own themselves through a self handle: a shared count whose first unit belongs to the
// list that created the resource (ReleaseReference gives it up), while layers, stages, clones and
// counted script instances hold copies. The resource is destroyed when the last count goes.
// Deleting a resource any other way (Release) never destroys it a second time: the handle's
// control block only points at it while it lives.
//
// Counts change atomically (script instances may be released by the collector while layers copy
// handles); everything else runs on the game thread.

#include "host/win32/Win32Types.h"
#include "zan/core/serial/ISerializable.h"

#include <squirrel.h>

#include <memory>
#include <string>

namespace Sqrat {
class Object;
}

namespace Zan {

class Resource;

// What the self handle's control block owns: the resource while it lives.
class ResourceAnchor {
public:
    explicit ResourceAnchor(Resource* resource) : resource_(resource) {}
    ~ResourceAnchor();
    ResourceAnchor(const ResourceAnchor&) = delete;
    ResourceAnchor& operator=(const ResourceAnchor&) = delete;

    bool Holds() const { return resource_ != nullptr; }

private:
    friend class Resource;
    Resource* resource_;
};

class Resource : public BaseSerializable {
public:
    Resource();
    // A copy is a new resource with a self handle of its own.
    Resource(const Resource& other);
    Resource& operator=(const Resource& other);
    ~Resource() override;

    // Resources are ended through their self handle.
    void Dispose() override;

    virtual HRESULT RegisterScriptClass(HSQUIRRELVM v) = 0;
    // Stores a plain script instance in table[name]; E_FAIL for an empty name.
    virtual HRESULT BindToTable(Sqrat::Object& table, const char* name) = 0;
    // Stores a counted script instance under name, or under the resource's own name when name is
    // empty.
    virtual HRESULT BindToTableByName(Sqrat::Object& table, const char* name) = 0;
    // Pushes a plain script instance; the number of values pushed.
    virtual SQInteger PushToScript(HSQUIRRELVM v);
    virtual std::shared_ptr<Resource> Clone() = 0;
    virtual std::string GetSourceName() = 0;
    // Stage events; a resource that does not follow the stage leaves them as they are.
    // Before the stage's layers are drawn, each frame.
    virtual void Update() {}
    // After they are drawn.
    virtual void OnRendered() {}
    virtual void SetTime(int /*milliseconds*/) {}
    virtual void OnBeginStage(int /*argument*/) {}
    virtual void OnEndStage() {}
    // What a document asks of each resource when it loads them (restoring: again after a device
    // reset) and when it lets their device objects go. False for a kind it does not load.
    virtual bool LoadForDocument(const char* /*baseDirectory*/, bool /*restoring*/) { return false; }
    virtual bool ReleaseForDocument() { return false; }

    // A copy of the self handle (one more count); empty once the resource is being destroyed.
    std::shared_ptr<Resource> GetSelf() const;
    // The control block's owned anchor, for holders that must see whether the resource lives.
    std::shared_ptr<ResourceAnchor> SelfAnchor() const { return anchor_.lock(); }
    // The number of counts on the self handle.
    long SelfUseCount() const { return anchor_.use_count(); }

    const std::string& GetName() const { return name; }
    void SetName(const std::string& text) { name = text; }

    int resourceID = -1;
    std::string name = "Resource#";

private:
    friend void ReleaseReference(Resource* resource);
    friend class ResourceAnchor;
    void MakeSelfHandle();

    std::weak_ptr<ResourceAnchor> anchor_;
    std::shared_ptr<ResourceAnchor> firstCount_;
    ResourceAnchor* liveAnchor_ = nullptr;
};

// Gives up the creator's count (once; later calls do nothing). At the last count the resource
// is destroyed.
void ReleaseReference(Resource* resource);

}  // namespace Zan
