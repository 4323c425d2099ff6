#pragma once

namespace GX4 {

// Holds a COM resource together with the device that made it. The device is referenced for as
// long as the resource lives, so resources stay usable after their creator lets the device go.
// Always owned through a shared pointer (std::make_shared: one allocation for holder and count).
template <class Resource, class Device>
class ComResourceRefDevice {
public:
    // Takes a reference to the device; adopts the reference to the resource that creation returned.
    ComResourceRefDevice(Device* device, Resource* resource)
        : device_(device), resource_(resource)
    {
        if (device_ != nullptr) {
            device_->AddRef();
        }
    }

    ~ComResourceRefDevice()
    {
        if (resource_ != nullptr) {
            resource_->Release();
        }
        if (device_ != nullptr) {
            device_->Release();
        }
    }

    ComResourceRefDevice(const ComResourceRefDevice&) = delete;
    ComResourceRefDevice& operator=(const ComResourceRefDevice&) = delete;

    Resource* Get() const { return resource_; }
    Device* GetDevice() const { return device_; }

private:
    Device* device_;
    Resource* resource_;
};

}  // namespace GX4
