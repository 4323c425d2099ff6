/*
 * Test support that swaps a recording graphics context into the fixture's graphics object and
 * writes the mesh, material and texture files that tests then load. RecordingContext logs each
 * vertex-stream binding and indexed draw, then passes the call on to the base context so the frame
 * still renders and can be read back. SetUp must install the recording context before any test
 * draws. QuadGeometry builds the quad shape that SkinnedQuadMesh places under a single node and
 * binds to one bone.
 */
#include "ModelFixture.h"

#include "platform/model/Mesh.h"
#include "tools/bytewriter/ByteWriter.h"
#include "tools/gxbm/PackedImageWriter.h"
#include "tools/modelfiles/MaterialFileWriter.h"

namespace ModelTesting {

namespace {

constexpr int kPackedFormat32 = 32;
constexpr std::int32_t kTextureSize = 2;

}  // namespace

// Records the stream and stride only. The buffer pointer is not kept in the log.
void RecordingContext::SetVertexBuffer(std::uint32_t stream, const VertexBufferRef* buffer, std::uint32_t stride)
{
    streams.push_back({stream, stride});
    // Forwarding keeps the real binding in place, so the draw that follows still renders.
    GraphicsContext::SetVertexBuffer(stream, buffer, stride);
}

void RecordingContext::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, std::int32_t baseVertex, std::uint32_t minIndex,
                                            std::uint32_t vertexCount, std::uint32_t startIndex,
                                            std::uint32_t primitiveCount)
{
    draws.push_back({minIndex, vertexCount, startIndex, primitiveCount});
    GraphicsContext::DrawIndexedPrimitive(type, baseVertex, minIndex, vertexCount, startIndex, primitiveCount);
}

// Skips its own setup when the base fixture has already failed, so graphics_ is not used when it
// may be unusable.
void ModelFixture::SetUp()
{
    GraphicsFixture::SetUp();
    if (HasFatalFailure())
        return;
    // The recording context takes the main context's place.
    context_ = std::make_shared<RecordingContext>();
    // Initialize comes before the state calls, because those calls act on the context it prepares.
    context_->Initialize(*graphics_);
    context_->SetCulling(D3DCULL_NONE);
    context_->SetZTest(false);
    *graphics_->GetContext() = context_;
}

void ModelFixture::TearDown()
{
    // Drops the fixture's reference to the recording context before the base fixture tears down
    // the graphics.
    context_.reset();
    GraphicsFixture::TearDown();
}

std::shared_ptr<GX4::_Mesh> ModelFixture::LoadMesh(const std::string& name, const Fixture::MeshFileSpec& recipe)
{
    const std::string path = folder_.Path(name);
    // Returns null without loading when the file cannot be written.
    if (!Fixture::WriteFile(path, Fixture::WriteMeshFile(recipe)))
        return nullptr;
    return graphics_->LoadMesh(path.c_str());
}

std::string ModelFixture::WriteTexturedMaterial(const std::string& name, std::uint32_t bgra)
{
    std::vector<std::uint8_t> pixels;
    // Builds 2×2 = 4 pixels of four bytes each, 16 bytes in all. The lowest byte goes first, so
    // 0xFF20C040 becomes 0x40, 0xC0, 0x20, 0xFF.
    for (int i = 0; i < kTextureSize * kTextureSize; ++i) {
        for (int shift = 0; shift < 32; shift += 8)
            pixels.push_back(static_cast<std::uint8_t>(bgra >> shift));
    }
    const std::string texture = folder_.Path(name + "_texture");
    Fixture::WriteFile(texture + ".bmp", Fixture::WritePackedImage(kPackedFormat32, kTextureSize, kTextureSize,
                                                                   kTextureSize, pixels));
    Fixture::MaterialFileSpec material;
    // Stores the texture path without ".bmp". The suffix appears only on the file written above.
    material.names[1] = texture;
    const std::string base = folder_.Path(name);
    Fixture::WriteFile(base + ".mat", Fixture::WriteMaterialFile(material));
    return base;
}

Fixture::MeshGeometrySpec QuadGeometry(float left, float top, float right, float bottom,
                                       std::vector<std::string> materials)
{
    Fixture::MeshGeometrySpec geometry;
    // Only the seventh and eighth of the nine values are set, to the quad's centre. For -0.5..0.5
    // on both axes, that centre is (0, 0).
    geometry.vectors = {0, 0, 0, 0, 0, 0, (left + right) / 2, (top + bottom) / 2, 0};
    // Vertex order is top-left, top-right, bottom-left, bottom-right. The two triangles are 0-1-2
    // and 2-1-3.
    geometry.indices = {0, 1, 2, 2, 1, 3};
    geometry.positions = {left, top, 0, right, top, 0, left, bottom, 0, right, bottom, 0};
    geometry.materials = std::move(materials);
    // The 4 and 2 match the quad's vertex count and triangle count.
    geometry.subsets = {{0, 0, 4, 2, {0}}};
    // Gives texture coordinates (0,0), (1,0), (0,1), (1,1) in vertex order, so the texture's
    // top-left lands on the quad's top-left.
    geometry.sets = {{{}, {0, 0, 1, 0, 0, 1, 1, 1}, {}}};
    return geometry;
}

Fixture::MeshFileSpec SkinnedQuadMesh(float left, float top, float right, float bottom, const std::string& material,
                                      std::uint32_t weightCount)
{
    Fixture::MeshSkinSpec skin;
    skin.weightCount = weightCount;
    // Adds one 16-byte entry per count. The pixel test passes 4, one entry for each quad vertex.
    for (std::uint32_t v = 0; v < weightCount; ++v) {
        const std::uint8_t blend[16] = {0, 0, 0x80, 0x3F};  // weight 1.0f, then zeros and bone 0
        skin.blendData.insert(skin.blendData.end(), blend, blend + 16);
    }
    // The bone's 4×4 matrix is the identity.
    skin.bones = {{"Bone", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
    Fixture::MeshNodeSpec body = Fixture::PlainNode("Body");
    body.geometry = QuadGeometry(left, top, right, bottom, {material});
    body.geometry->skin = skin;
    Fixture::MeshFileSpec recipe;
    recipe.root.name = "root";
    recipe.root.children = {body};
    return recipe;
}

}  // namespace ModelTesting
