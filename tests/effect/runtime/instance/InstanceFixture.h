/*
 * Test fixtures that install a runtime Environment for each test and check at teardown that the
 * allocated byte count has returned to its starting value. HeapAllocator can be told to start
 * refusing, and the vertex manager serves every request from one shared buffer. InstancesFixture
 * turns generated Fxb files into relocated images and instances and deletes the instances before
 * the base leak check, while the images live as long as the test object. ImageHandle lets a test
 * register an image in the names hash for nested references.
 */
#pragma once

// The runtime environment an instance needs, without the engine: a heap allocator, a vertex
// manager that records its calls and hands out space from one buffer, and a names hash.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "effect/runtime/Environment.h"
#include "effect/runtime/HandleBase.h"
#include "effect/runtime/MemoryAllocatorInterface.h"
#include "effect/runtime/StandardHash.h"
#include "effect/runtime/VertexManagerInterface.h"
#include "effect/runtime/data/Allocation.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/instance/Effect.h"
#include "tools/fxbfile/FxbWriter.h"
#include "tools/fxruntime/RuntimeHarness.h"

namespace pfx::Testing {

class HeapAllocator final : public MemoryAllocatorInterface {
public:
    // Alignment is ignored, and malloc's own alignment is all a block gets.
    void* Allocate(std::uint32_t size, std::uint32_t) override
    {
        // refuseAfter 2 lets two allocations through, then returns null from the third on; -1
        // never refuses.
        if (refuseAfter == 0) {
            return nullptr;
        }
        if (refuseAfter > 0) {
            --refuseAfter;
        }
        return std::malloc(size);
    }
    void Free(void* block, std::uint32_t) override
    {
        // Counts every call, including any made with null.
        ++frees;
        std::free(block);
    }
    std::uint32_t GetMaxSize() override { return 0x7FFFFFFFu; }

    int refuseAfter = -1;  // -1: never refuse
    int frees = 0;
};

class RecordingVertexManager final : public VertexManagerInterface {
public:
    void Begin(VertexRowRecord& row) override { begun.push_back(row.byteCount); }
    void Finish(VertexRowRecord& row) override { finished.push_back(row.byteCount); }
    void PrepareAllocate(const void*, VertexRequest&) override {}
    void FinishAllocate(const void*, VertexRequest&) override {}
    bool Reserve(std::int32_t) override { return true; }
    void* Allocate(VertexRequest& request) override
    {
        // Every accepted request gets the start of the same 64 KiB buffer, so one write overwrites
        // the last; it refuses sizes of 0 or less and above the buffer size.
        if (refuse || request.byteCount <= 0 || request.byteCount > static_cast<std::int32_t>(buffer.size())) {
            return nullptr;
        }
        return buffer.data();
    }
    void Unreserve(std::int32_t) override {}
    void End(const void*, const void*) override {}
    std::int32_t GetWriteBufferIndex() override { return writeIndex; }
    std::int32_t GetDrawBufferIndex() override { return 0; }
    std::int32_t GetBufferCount() override { return bufferCount; }
    void SetStreamSource(const DrawInfo&, const DrawCall&) override {}
    void DrawPrimitive(const DrawInfo&, const DrawCall&) override {}

    std::vector<std::int32_t> begun;
    std::vector<std::int32_t> finished;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(65536);
    bool refuse = false;
    std::int32_t writeIndex = 0;
    std::int32_t bufferCount = 4;
};

class InstanceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        environment_.emplace(Fixture::Fx::RuntimeServices{
            .allocator = &allocator_, .vertexManager = &vertices_, .effectNames = &effectNames_});
        // The baseline is taken after the environment is installed, so its own allocations do not
        // count as a leak.
        startBytes_ = AllocatedBytes();
    }
    void TearDown() override
    {
        // The check runs before the environment is reset.
        EXPECT_EQ(AllocatedBytes(), startBytes_) << "bytes left allocated";
        environment_.reset();
    }

    HeapAllocator allocator_;
    RecordingVertexManager vertices_;
    StandardHash effectNames_;
    std::optional<Fixture::Fx::EnvironmentScope> environment_;
    std::int64_t startBytes_ = 0;
};

// A loaded effect image as the runtime's names hash hands it out.
class ImageHandle final : public fxsln::HandleBase {
public:
    explicit ImageHandle(const fxsln::Image& image) : image_(image) {}
    const fxsln::Image* GetImage() const override { return &image_; }

private:
    // Only a reference is kept, so the image must outlive the handle.
    const fxsln::Image& image_;
};

// Instances of generated files, kept with their images until the test ends.
class InstancesFixture : public InstanceFixture {
protected:
    void TearDown() override
    {
        // Instances are deleted first, so their memory is freed before the base class compares
        // byte counts.
        for (Effect* instance : instances_) {
            Effect::Delete(instance);
        }
        instances_.clear();
        InstanceFixture::TearDown();
    }

    // An instance of the file, or null.
    Effect* Create(const Fixture::Fxb::File& file)
    {
        // The image is kept even when relocation fails, and it stays alive until the test object
        // is destroyed.
        images_.push_back(std::make_unique<fxsln::Image>(Fixture::Fxb::Write(file).bytes));
        fxsln::Image& image = *images_.back();
        if (!image.Relocate()) {
            ADD_FAILURE() << "the generated file does not relocate";
            return nullptr;
        }
        Effect* instance = Effect::Create(Environment::Get(), image.Root(), image);
        if (instance) {
            // Only successfully created instances are recorded; a null result is returned to the
            // caller without a failure.
            instances_.push_back(instance);
        }
        return instance;
    }

    std::vector<std::unique_ptr<fxsln::Image>> images_;
    std::vector<Effect*> instances_;
};

}  // namespace pfx::Testing
