/*
 * Implements InputMulti, which merges the devices appended to it. Update and ClearAll walk the
 * appended devices before acting on the merged sample. Append keeps chains of nested InputMulti
 * instances free of cycles.
 */
#include "engine/input/InputMulti.h"

#include "core/system/SystemDevices.h"

namespace Orrery {

InputMulti::InputMulti(HSQUIRRELVM v)
{
    AttachSystem(v);
    SetInputShared(SystemInput(*system));
}

void InputMulti::Update()
{
    for (const std::shared_ptr<GX4::IInputDevice>& device : appended_)
        device->Update();
    GX4::InputDeviceCluster::Update();
}

void InputMulti::ClearAll()
{
    for (const std::shared_ptr<GX4::IInputDevice>& device : appended_) {
        // Plain Clear on a nested InputMulti would reset only its own sample, so ClearAll recurses
        // into it.
        if (auto* multi = dynamic_cast<InputMulti*>(device.get()))
            multi->ClearAll();
        else
            device->Clear();
    }
    Clear();
}

void InputMulti::Append(const std::shared_ptr<GX4::IInputDevice>& device)
{
    if (!device)
        return;
    if (auto* multi = dynamic_cast<InputMulti*>(device.get()); multi != nullptr && (multi == this || multi->Reaches(this)))
        return;
    appended_.push_back(device);
    AddMember(device);
}

// Searches depth first and returns true when target is appended anywhere below this instance.
bool InputMulti::Reaches(const InputMulti* target) const
{
    for (const std::shared_ptr<GX4::IInputDevice>& device : appended_) {
        const auto* multi = dynamic_cast<const InputMulti*>(device.get());
        if (multi != nullptr && (multi == target || multi->Reaches(target)))
            return true;
    }
    return false;
}

}  // namespace Orrery
