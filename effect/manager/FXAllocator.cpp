#include "effect/manager/FXAllocator.h"

#include <cstdlib>

namespace Orrery {

void* FXAllocator::Allocate(std::uint32_t size, std::uint32_t) { return std::malloc(size); }

void FXAllocator::Free(void* block, std::uint32_t) { std::free(block); }

std::uint32_t FXAllocator::GetMaxSize() { return 0x7FFFFFFFu; }

}  // namespace Orrery
