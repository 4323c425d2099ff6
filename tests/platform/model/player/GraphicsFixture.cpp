/*
 * Sets up a hidden SDL window and a graphics object for model tests. It swaps in a context that
 * logs each vertex-buffer binding and indexed draw before forwarding it to the base context.
 * Helpers write mesh, texture and material files into a scratch folder, and the back buffer taken
 * by ReadBack is saved as a PNG when a test fails.
 */
#include "GraphicsFixture.h"

#include <cstdlib>
#include <filesystem>

#include "host/d3d9/D3D9.h"
#include "platform/graphics/ID3D9Device.h"
#include "platform/model/Mesh.h"
#include "tools/bytewriter/ByteWriter.h"
#include "tools/gxbm/PackedImageWriter.h"
#include "tools/modelfiles/MaterialFileWriter.h"

namespace ModelTesting {

namespace {

constexpr int kPackedFormat32 = 32;
// Each texture is 2 × 2 pixels of 4 bytes each, 16 bytes in all.
constexpr std::int32_t kTextureSize = 2;

}  // namespace

void RecordingContext::SetVertexBuffer(std::uint32_t stream, const VertexBufferRef* buffer, std::uint32_t stride)
{
    // Records the call first, then forwards it to the base context so the binding still takes
    // effect.
    streams.push_back({stream, stride});
    GraphicsContext::SetVertexBuffer(stream, buffer, stride);
}

void RecordingContext::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, std::int32_t baseVertex, std::uint32_t minIndex,
                                            std::uint32_t vertexCount, std::uint32_t startIndex,
                                            std::uint32_t primitiveCount)
{
    draws.push_back({minIndex, vertexCount, startIndex, primitiveCount});
    GraphicsContext::DrawIndexedPrimitive(type, baseVertex, minIndex, vertexCount, startIndex, primitiveCount);
}

void GraphicsFixture::SetUp()
{
    // The final 0 keeps any SDL_VIDEODRIVER already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("mesh player test", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    graphics_ = GX4::CreateGraphics();
    // The SDL window pointer is passed where a window handle is expected.
    ASSERT_TRUE(graphics_->Create(reinterpret_cast<HWND>(window_), kWidth, kHeight, false));
    // The recording context takes the main context's place.
    context_ = std::make_shared<RecordingContext>();
    // The recorder is initialised against the graphics object before it is swapped in, so every
    // later draw goes through it.
    context_->Initialize(*graphics_);
    *graphics_->GetContext() = context_;
}

void GraphicsFixture::TearDown()
{
    // Only a failed test that called ReadBack has an image to save. A width of 0 means no
    // read-back happened.
    if (HasFailure() && lastImage_.width != 0) {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string folder = VIREO_BINARY_DIR "/test-output";
        std::filesystem::create_directories(folder);
        Host::WritePng(folder + "/" + test->test_suite_name() + "." + test->name() + ".png", lastImage_);
    }
    // Teardown runs in reverse of SetUp: context, graphics object, window, then the SDL video
    // subsystem.
    context_.reset();
    if (graphics_)
        graphics_->Release();
    graphics_.reset();
    if (window_)
        SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::shared_ptr<GX4::_Mesh> GraphicsFixture::LoadMesh(const std::string& name, const Fixture::MeshFileSpec& spec)
{
    const std::string path = folder_.Path(name);
    // Returns null when either writing or loading fails, so callers can ASSERT on the pointer.
    if (!Fixture::WriteFile(path, Fixture::WriteMeshFile(spec)))
        return nullptr;
    auto mesh = GX4::_Mesh::Create();
    return mesh->Load(graphics_, path.c_str()) ? mesh : nullptr;
}

std::string GraphicsFixture::WriteTexturedMaterial(const std::string& name, std::uint32_t bgra)
{
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < kTextureSize * kTextureSize; ++i) {
        // Shifting by 0, 8, 16 and 24 emits the value's bytes least significant first.
        for (int shift = 0; shift < 32; shift += 8)
            pixels.push_back(static_cast<std::uint8_t>(bgra >> shift));
    }
    const std::string texture = folder_.Path(name + "_texture");
    // The texture gets a .bmp extension while the material names the path without one, which
    // leaves the loader to find the file by trying extensions.
    Fixture::WriteFile(texture + ".bmp", Fixture::WritePackedImage(kPackedFormat32, kTextureSize, kTextureSize,
                                                                   kTextureSize, pixels));
    Fixture::MaterialFileSpec material;
    // Slot 1 is the texture later read back through GetTexture.
    material.names[1] = texture;
    const std::string base = folder_.Path(name);
    Fixture::WriteFile(base + ".mat", Fixture::WriteMaterialFile(material));
    return base;
}

Host::RgbaImage GraphicsFixture::ReadBack()
{
    Host::RgbaImage image;
    // Stored so TearDown can save it if the test fails.
    EXPECT_TRUE(Host::ReadBackBuffer((*graphics_->GetDevice())->GetDevice(), image));
    lastImage_ = image;
    return image;
}

Fixture::MeshGeometrySpec QuadGeometry(float left, float top, float right, float bottom,
                                       std::vector<std::string> materials)
{
    Fixture::MeshGeometrySpec geometry;
    // The last three values are the quad's centre. The sorting test overwrites the ninth value as
    // a depth.
    geometry.vectors = {0, 0, 0, 0, 0, 0, (left + right) / 2, (top + bottom) / 2, 0};
    // Two triangles, 0-1-2 and 2-1-3, span the corners in position order: top-left, top-right,
    // bottom-left, bottom-right.
    geometry.indices = {0, 1, 2, 2, 1, 3};
    geometry.positions = {left, top, 0, right, top, 0, left, bottom, 0, right, bottom, 0};
    geometry.materials = std::move(materials);
    // One subset from index 0 covers 4 vertices and 2 triangles and uses material 0.
    geometry.subsets = {{0, 0, 4, 2, {0}}};
    // The texture coordinates (0,0), (1,0), (0,1), (1,1) match the four corners in position order.
    geometry.sets = {{{}, {0, 0, 1, 0, 0, 1, 1, 1}, {}}};
    return geometry;
}

}  // namespace ModelTesting
