#pragma once

// A graphics object on a hidden window (headless under SDL_VIDEODRIVER=offscreen) whose context
// records the draws and stream bindings, and helpers to write the model files a test loads.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/d3d9/Screenshot.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/IGraphics.h"
#include "tools/bytewriter/ScratchFolder.h"
#include "tools/modelfiles/MeshFileWriter.h"

namespace ModelTesting {

struct DrawCall {
    std::uint32_t minIndex = 0;
    std::uint32_t vertexCount = 0;
    std::uint32_t startIndex = 0;
    std::uint32_t primitiveCount = 0;
};

struct StreamBinding {
    std::uint32_t stream = 0;
    std::uint32_t stride = 0;
};

class RecordingContext : public GX4::GraphicsContext {
public:
    void SetVertexBuffer(std::uint32_t stream, const VertexBufferRef* buffer, std::uint32_t stride) override;
    void DrawIndexedPrimitive(D3DPRIMITIVETYPE type, std::int32_t baseVertex, std::uint32_t minIndex,
                              std::uint32_t vertexCount, std::uint32_t startIndex,
                              std::uint32_t primitiveCount) override;

    std::vector<DrawCall> draws;
    std::vector<StreamBinding> streams;
};

class GraphicsFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 64;

    void SetUp() override;
    void TearDown() override;

    // Writes the mesh file (and nothing else) and loads it through the graphics object's
    // path: create, then load with this graphics object.
    std::shared_ptr<GX4::_Mesh> LoadMesh(const std::string& name, const Fixture::MeshFileSpec& spec);
    // A material file whose main texture is a packed bitmap of one colour (bytes B, G, R, A),
    // found through the last of the tried extensions; returns the material's name without ".mat".
    std::string WriteTexturedMaterial(const std::string& name, std::uint32_t bgra);
    // The back buffer; written to <build>/test-output/<test name>.png when the test fails.
    Host::RgbaImage ReadBack();

    SDL_Window* window_ = nullptr;
    std::shared_ptr<GX4::IGraphics> graphics_;
    std::shared_ptr<RecordingContext> context_;
    Fixture::ScratchFolder folder_{VIREO_BINARY_DIR "/test-output/mesh-player"};
    Host::RgbaImage lastImage_;
};

// A quad of four vertices and two triangles with texture coordinates and one subset.
Fixture::MeshGeometrySpec QuadGeometry(float left, float top, float right, float bottom,
                                       std::vector<std::string> materials);

}  // namespace ModelTesting
