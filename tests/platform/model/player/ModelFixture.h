#pragma once

// A graphics object whose context records the indexed draws and stream bindings, and helpers
// to write the model files a test loads.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/IGraphics.h"
#include "tests/platform/graphics/GraphicsFixture.h"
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

// The graphics fixture with the recording context in place of the main one, and the model
// files a test loads.
class ModelFixture : public GX4::Testing::GraphicsFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the mesh file and loads it through the graphics object.
    std::shared_ptr<GX4::_Mesh> LoadMesh(const std::string& name, const Fixture::MeshFileSpec& recipe);
    // A material file whose main texture is a packed bitmap of one colour (bytes B, G, R, A),
    // found through the last of the tried extensions; returns the material's name without ".mat".
    std::string WriteTexturedMaterial(const std::string& name, std::uint32_t bgra);

    std::shared_ptr<RecordingContext> context_;
    Fixture::ScratchFolder folder_{VIREO_BINARY_DIR "/test-output/mesh-player"};
};

// A quad of four vertices and two triangles with texture coordinates and one subset.
Fixture::MeshGeometrySpec QuadGeometry(float left, float top, float right, float bottom,
                                       std::vector<std::string> materials);
// A mesh whose node "Body" holds that quad with one material, skinned with weightCount blend
// entries that bind each vertex wholly to the one bone "Bone" (identity offset).
Fixture::MeshFileSpec SkinnedQuadMesh(float left, float top, float right, float bottom, const std::string& material,
                                      std::uint32_t weightCount);

}  // namespace ModelTesting
