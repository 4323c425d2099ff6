#include "host/ime/InputContext.h"

#include "host/ime/ImmApi.h"

#include <map>
#include <memory>

namespace Host {

void InputContext::SetOpen(bool open)
{
    std::lock_guard lock(mutex_);
    open_ = open;
    if (!open)
        composition_.clear();
}

bool InputContext::IsOpen() const
{
    std::lock_guard lock(mutex_);
    return open_;
}

void InputContext::SetComposition(std::string cp932)
{
    std::lock_guard lock(mutex_);
    composition_ = std::move(cp932);
}

void InputContext::SetResult(std::string cp932)
{
    std::lock_guard lock(mutex_);
    result_ = std::move(cp932);
}

bool InputContext::IsComposing() const
{
    std::lock_guard lock(mutex_);
    return !composition_.empty();
}

std::string InputContext::CompositionString(DWORD index) const
{
    std::lock_guard lock(mutex_);
    switch (index) {
    case GCS_COMPSTR:
        return composition_;
    case GCS_COMPATTR:
        return std::string(composition_.size(), '\0');
    case GCS_RESULTSTR:
        return result_;
    default:
        return {};  // no reading strings from SDL
    }
}

InputContext& InputContextOf(HWND window)
{
    static std::mutex mutex;
    static std::map<HWND, std::unique_ptr<InputContext>> contexts;
    std::lock_guard lock(mutex);
    auto& slot = contexts[window];
    if (!slot)
        slot = std::make_unique<InputContext>();
    return *slot;
}

}  // namespace Host
