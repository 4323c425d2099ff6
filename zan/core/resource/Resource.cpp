/*
 * Keeps each resource alive through a self handle. Construction makes a shared ResourceAnchor:
 * firstCount_ holds the creator's count, anchor_ watches it weakly, and liveAnchor_ lets the
 * destructor detach it. When the last count goes, the anchor deletes the resource. When the
 * resource is deleted first, it detaches the anchor so that nothing is deleted twice.
 */
#include "zan/core/resource/Resource.h"

#include "zan/core/resource/ResourceBinding.h"

namespace Zan {

ResourceAnchor::~ResourceAnchor()
{
    // Both links are cleared before the delete, so the resource's destructor finds no live anchor
    // and leaves this anchor alone.
    if (Resource* resource = resource_) {
        resource_ = nullptr;
        resource->liveAnchor_ = nullptr;
        delete resource;
    }
}

Resource::Resource()
{
    MakeSelfHandle();
}

// Only the id and name are copied; the copy gets its own anchor and starts with one count, not a
// share of other's.
Resource::Resource(const Resource& other) : BaseSerializable(other), resourceID(other.resourceID), name(other.name)
{
    MakeSelfHandle();
}

// Assignment copies the id and name but leaves each side's self handle untouched.
Resource& Resource::operator=(const Resource& other)
{
    resourceID = other.resourceID;
    name = other.name;
    return *this;
}

Resource::~Resource()
{
    // Deleted outright while counts remain: the anchor lets go without deleting again.
    if (liveAnchor_ != nullptr)
        liveAnchor_->resource_ = nullptr;
    liveAnchor_ = nullptr;
    // By now the anchor no longer points here, so dropping the creator's count (possibly the last)
    // deletes nothing.
    std::shared_ptr<ResourceAnchor> first = std::move(firstCount_);
}

void Resource::MakeSelfHandle()
{
    // Right after this the weak anchor_ and the single strong count in firstCount_ refer to one
    // control block, so SelfUseCount() is 1.
    auto anchor = std::make_shared<ResourceAnchor>(this);
    liveAnchor_ = anchor.get();
    anchor_ = anchor;
    firstCount_ = std::move(anchor);
}

void Resource::Dispose()
{
    ReleaseReference(this);
}

SQInteger Resource::PushToScript(HSQUIRRELVM)
{
    return 0;
}

std::shared_ptr<Resource> Resource::GetSelf() const
{
    std::shared_ptr<ResourceAnchor> anchor = anchor_.lock();
    if (!anchor || !anchor->Holds())
        return nullptr;
    // The aliasing constructor shares the anchor's count while pointing at this resource.
    return std::shared_ptr<Resource>(anchor, const_cast<Resource*>(this));
}

void ReleaseReference(Resource* resource)
{
    if (resource == nullptr)
        return;
    // Moving out empties firstCount_, so a second call finds nothing. The reset may destroy the
    // anchor and with it the resource, so the resource must not be touched after this call.
    std::shared_ptr<ResourceAnchor> first = std::move(resource->firstCount_);
    first.reset();
}

}  // namespace Zan
