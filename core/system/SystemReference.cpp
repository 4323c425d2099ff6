/*
 * Keeps one process-wide system pointer behind a mutex: Set swaps a new one in, and Get returns a
 * copy, so a caller keeps that system alive for as long as it holds the copy.
 */
#include "core/system/SystemReference.h"

#include <mutex>
#include <utility>

#include "core/system/ISystem.h"

namespace Orrery {

namespace {

std::mutex gReferenceMutex;
std::shared_ptr<ISystem> gReference;

}  // namespace

void SystemReference::Set(std::shared_ptr<ISystem> system)
{
    std::shared_ptr<ISystem> old;
    {
        std::lock_guard lock(gReferenceMutex);
        old = std::exchange(gReference, std::move(system));
    }
    // old is released here, outside the lock.
}

std::shared_ptr<ISystem> SystemReference::Get()
{
    std::lock_guard lock(gReferenceMutex);
    return gReference;
}

}  // namespace Orrery
