// The shared counting allocator over every form of the global allocation functions: a block
// from any form of new is counted while held and may be freed through the delete the language
// pairs with it (plain delete for nothrow new, as the standard library's own buffers and the
// software GL driver free theirs), under a sanitizer as well.

#include "tests/support/CaseName.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr std::size_t kBytes = 1000;
constexpr std::align_val_t kWide{256};

struct Form {
    const char* name;
    void* (*take)(std::size_t);
    void (*give)(void*);
    std::size_t alignment;
};

const Form kForms[] = {
    {"plain", [](std::size_t n) { return ::operator new(n); }, [](void* p) { ::operator delete(p); },
     alignof(std::max_align_t)},
    {"plain_sized", [](std::size_t n) { return ::operator new(n); }, [](void* p) { ::operator delete(p, kBytes); },
     alignof(std::max_align_t)},
    {"array", [](std::size_t n) { return ::operator new[](n); }, [](void* p) { ::operator delete[](p); },
     alignof(std::max_align_t)},
    {"array_sized", [](std::size_t n) { return ::operator new[](n); },
     [](void* p) { ::operator delete[](p, kBytes); }, alignof(std::max_align_t)},
    {"nothrow_freed_plain", [](std::size_t n) { return ::operator new(n, std::nothrow); },
     [](void* p) { ::operator delete(p); }, alignof(std::max_align_t)},
    {"nothrow_freed_nothrow", [](std::size_t n) { return ::operator new(n, std::nothrow); },
     [](void* p) { ::operator delete(p, std::nothrow); }, alignof(std::max_align_t)},
    {"array_nothrow_freed_plain", [](std::size_t n) { return ::operator new[](n, std::nothrow); },
     [](void* p) { ::operator delete[](p); }, alignof(std::max_align_t)},
    {"array_nothrow_freed_nothrow", [](std::size_t n) { return ::operator new[](n, std::nothrow); },
     [](void* p) { ::operator delete[](p, std::nothrow); }, alignof(std::max_align_t)},
    {"aligned", [](std::size_t n) { return ::operator new(n, kWide); }, [](void* p) { ::operator delete(p, kWide); },
     256},
    {"aligned_sized", [](std::size_t n) { return ::operator new(n, kWide); },
     [](void* p) { ::operator delete(p, kBytes, kWide); }, 256},
    {"aligned_array", [](std::size_t n) { return ::operator new[](n, kWide); },
     [](void* p) { ::operator delete[](p, kWide); }, 256},
    {"aligned_array_sized", [](std::size_t n) { return ::operator new[](n, kWide); },
     [](void* p) { ::operator delete[](p, kBytes, kWide); }, 256},
    {"aligned_nothrow", [](std::size_t n) { return ::operator new(n, kWide, std::nothrow); },
     [](void* p) { ::operator delete(p, kWide); }, 256},
    {"aligned_nothrow_freed_nothrow", [](std::size_t n) { return ::operator new(n, kWide, std::nothrow); },
     [](void* p) { ::operator delete(p, kWide, std::nothrow); }, 256},
    {"aligned_array_nothrow", [](std::size_t n) { return ::operator new[](n, kWide, std::nothrow); },
     [](void* p) { ::operator delete[](p, kWide); }, 256},
    {"aligned_array_nothrow_freed_nothrow", [](std::size_t n) { return ::operator new[](n, kWide, std::nothrow); },
     [](void* p) { ::operator delete[](p, kWide, std::nothrow); }, 256},
};

class CountingAllocatorTest : public ::testing::TestWithParam<Form> {};

TEST_P(CountingAllocatorTest, ABlockIsCountedWhileHeldAndFreedThroughItsPairedDelete)
{
    const Form& form = GetParam();
    const std::size_t before = TestSupport::LiveBytes();
    void* block = form.take(kBytes);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % form.alignment, 0u);
    std::memset(block, 0x5A, kBytes);
    EXPECT_EQ(TestSupport::LiveBytes() - before, kBytes) << "held";
    form.give(block);
    EXPECT_EQ(TestSupport::LiveBytes(), before) << "given back";
}

INSTANTIATE_TEST_SUITE_P(EveryForm, CountingAllocatorTest, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<Form>& info) { return Testing::CaseName(info.param.name); });

// A request no allocation can meet: the nothrow forms answer null, the others throw.
TEST(CountingAllocatorRefusalTest, ATooLargeRequestIsRefusedTheWayEachFormRefuses)
{
    // Read at run time, so that the compiler does not refuse the request itself.
    volatile std::size_t largest = static_cast<std::size_t>(-1);
    const std::size_t tooLarge = largest - 8;
    EXPECT_EQ(::operator new(tooLarge, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](tooLarge, kWide, std::nothrow), nullptr);
    EXPECT_THROW(::operator delete(::operator new(tooLarge)), std::bad_alloc);
    EXPECT_THROW(::operator delete(::operator new(tooLarge, kWide), kWide), std::bad_alloc);
}

}  // namespace
