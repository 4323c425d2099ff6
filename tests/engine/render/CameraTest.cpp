// Camera matrices against the formulas written out here (not through the D3DX port), and where
// the cameras hand them.

#include "tests/effect/support/RecordingFX.h"
#include "engine/render/Camera2D.h"
#include "engine/render/Camera3D.h"
#include "engine/render/CommandSlot.h"
#include "core/script/bind/Class.h"
#include "app/system/System.h"
#include "tests/app/game/RecordingGraphics.h"
#include "tests/app/support/OrreryMachine.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

using Vector4 = std::array<float, 4>;
using Matrix = std::array<std::array<float, 4>, 4>;

// Tests for the 2D and 3D cameras. Each test projects points through a camera's matrices with the
// row-vector Project below and compares the result with clip coordinates worked out by hand, or
// with formulas written out in the test. The fixture builds a System with a RecordingFX, a script
// table and a renderer, but no graphics object unless a test sets one. Engine fetches the C++
// camera behind a script value, so its matrices can be read directly. Other tests check which
// matrices each Update call hands to the FX, and how cameras connect to command slots.
Matrix ToMatrix(const D3DMATRIX& m)
{
    Matrix out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = m.m[r][c];
    return out;
}

// Row vector times matrix, then the perspective divide.
Vector4 Project(const Matrix& m, float x, float y, float z)
{
    // w starts from the same sum as x, y and z, so out[3] holds the homogeneous w before the
    // divide.
    Vector4 out{};
    const float in[4] = {x, y, z, 1.0f};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[c] += in[r] * m[r][c];
    // Only x, y and z are divided, so w keeps the depth needed for perspective checks.
    for (int c = 0; c < 3; ++c)
        out[c] /= out[3];
    return out;
}

Matrix ToMatrix(const Orrery::Testing::RecordingFX::Matrix& m)
{
    Matrix out{};
    // The recorded matrix is 16 floats in row order: element i goes to row i / 4, column i % 4.
    for (int i = 0; i < 16; ++i)
        out[i / 4][i % 4] = m[static_cast<std::size_t>(i)];
    return out;
}

// Cameras on a system without graphics: 1280 x 720 screen and back buffer.
class CameraTest : public ::testing::Test {
protected:
    // The order matters: the FX and script table are given to the System before CreateRenderer is
    // called. nullptr is passed for the renderer's graphics.
    void SetUp() override
    {
        system_ = Orrery::System::Create();
        system_->SetFX(fx_);
        system_->AttachScriptTable(machine_.Orrery());
        system_->CreateRenderer(machine_.Orrery(), nullptr);
    }

    void TearDown() override
    {
        // Released before the machine closes.
        system_->Release();
        machine_.Close();
    }

    void Run(const std::string& source) { machine_.Run(source); }
    Sqrat::Object Evaluate(const std::string& expression) { return machine_.Evaluate(expression); }

    template <class Camera>
    std::shared_ptr<Camera> Engine(const std::string& expression)
    {
        // Pushing the object onto the VM stack lets Sqrat read the shared instance at index −1.
        // The pop leaves the stack as it was.
        const Sqrat::Object value = Evaluate(expression);
        sq_pushobject(machine_.Vm(), value.GetObject());
        auto camera = Sqrat::GetSharedInstance<Camera>(machine_.Vm(), -1);
        sq_pop(machine_.Vm(), 1);
        return camera;
    }

    OrreryMachine machine_;
    std::shared_ptr<Orrery::System> system_;
    std::shared_ptr<Orrery::Testing::RecordingFX> fx_ = std::make_shared<Orrery::Testing::RecordingFX>();
};

void ExpectNear(const Vector4& point, float x, float y, float z, const std::string& what)
{
    EXPECT_NEAR(point[0], x, 1e-5f) << what;
    EXPECT_NEAR(point[1], y, 1e-5f) << what;
    EXPECT_NEAR(point[2], z, 1e-5f) << what;
}

TEST_F(CameraTest, ANewCamera2DMapsTheScreenOntoClipSpace)
{
    Run("camera <- orrery.Camera2D();");
    auto camera = Engine<Orrery::Camera2D>("camera");
    ASSERT_TRUE(camera);
    // A new Camera2D covers 0..1280 by 0..720 with depth 1280. x maps as 2x/1280 − 1, y as 1 −
    // 2y/720, and z as 0.5 + z/1280, so z = 640 lands at 1.0.
    EXPECT_EQ(camera->depth, 1280.0f);
    EXPECT_EQ(camera->right, 1280.0f);
    EXPECT_EQ(camera->bottom, 720.0f);
    const Matrix m = ToMatrix(camera->ViewProjection());
    ExpectNear(Project(m, 0.0f, 0.0f, 0.0f), -1.0f, 1.0f, 0.5f, "top left");
    ExpectNear(Project(m, 1280.0f, 720.0f, 0.0f), 1.0f, -1.0f, 0.5f, "bottom right");
    ExpectNear(Project(m, 640.0f, 360.0f, 640.0f), 0.0f, 0.0f, 1.0f, "centre, far");
}

TEST_F(CameraTest, Camera2DOffsetsMoveThePictureOppositeWaysWithAndWithoutARenderTarget)
{
    // Each case gives a setup, the clip units per pixel of the target, and the expected shift in
    // pixels. Dividing the clip difference by 2/1280 or 2/256 turns it back into pixels, so
    // offset_x = 10 moves the picture 10 pixels left on the back buffer and 10 pixels right in a
    // 256-wide render target.
    const struct {
        const char* setup;
        float pixelsPerUnit;  // clip units per back-buffer or render-target pixel
        float expectedShift;  // in pixels, positive to the right
    } cases[] = {
        {"camera.offset_x = 10;", 2.0f / 1280.0f, -10.0f},
        {"camera.offset_x = 10; camera.render_target_width = 256; camera.render_target_height = 256;", 2.0f / 256.0f,
         10.0f},
    };
    for (const auto& c : cases) {
        Run(std::string("camera <- orrery.Camera2D(); still <- orrery.Camera2D();") + c.setup +
            "camera.UpdateViewProjectionMatrix();"
            "if (camera.render_target_width != 0) { still.render_target_width = 256; still.render_target_height = 256; }"
            "still.UpdateViewProjectionMatrix();");
        const Vector4 moved = Project(ToMatrix(Engine<Orrery::Camera2D>("camera")->ViewProjection()), 100.0f, 100.0f, 0.0f);
        const Vector4 still = Project(ToMatrix(Engine<Orrery::Camera2D>("still")->ViewProjection()), 100.0f, 100.0f, 0.0f);
        EXPECT_NEAR((moved[0] - still[0]) / c.pixelsPerUnit, c.expectedShift, 1e-3f) << c.setup;
        // A horizontal offset must not move the point vertically.
        EXPECT_NEAR(moved[1], still[1], 1e-6f) << c.setup;
    }
}

// Full screen in the desktop's own mode: a 1920 x 1080 back buffer around the 1280 x 720 screen.
// Drawing to the back buffer, both cameras put the screen's picture in its middle, between the
// bars, where the layout documents draw; drawing to a render target, they do not.
TEST_F(CameraTest, CamerasCentreTheScreenInALargerBackBufferButNotInARenderTarget)
{
    auto graphics = std::make_shared<RecordingGraphics>();
    graphics->fullScreenWidth = 1920;
    graphics->fullScreenHeight = 1080;
    graphics->SetFullScreen(true);
    // A 1280 × 720 picture centred in 1920 × 1080 leaves (1920 − 1280)/2 = 320 and (1080 − 720)/2
    // = 180 pixels of bar, which is the frame's corner.
    graphics->SetPictureFrame(GX4::PictureFrame{320.0f, 180.0f, 1280.0f, 720.0f});
    system_->SetGraphics(graphics);
    // Clip coordinates of back-buffer (or render-target) pixel (x, y) of a target w x h.
    const auto clipX = [](float x, float w) { return 2.0f * x / w - 1.0f; };
    const auto clipY = [](float y, float h) { return 1.0f - 2.0f * y / h; };
    // World (0, 0) lands at (320, 180) and world (1280, 720) lands at (1600, 900). offset_x = 10
    // moves the origin to 310. With a render target the frame is ignored and the origin lands at
    // pixel (0, 0). The 3D camera's origin lands at the frame's middle, 320 + 640 = 960, or at the
    // target's middle, (640, 360).
    const struct {
        const char* setup;
        float worldX, worldY;   // a point of the camera's world
        float pixelX, pixelY;   // where it lands
        float targetW, targetH;
    } cases[] = {
        {"camera <- orrery.Camera2D();", 0.0f, 0.0f, 320.0f, 180.0f, 1920.0f, 1080.0f},
        {"camera <- orrery.Camera2D();", 1280.0f, 720.0f, 1600.0f, 900.0f, 1920.0f, 1080.0f},
        {"camera <- orrery.Camera2D(); camera.offset_x = 10;", 0.0f, 0.0f, 310.0f, 180.0f, 1920.0f, 1080.0f},
        {"camera <- orrery.Camera2D(); camera.render_target_width = 1280; camera.render_target_height = 720;", 0.0f,
         0.0f, 0.0f, 0.0f, 1280.0f, 720.0f},
        // Looking along z at the origin: the origin lands in the middle of the camera's picture.
        {"camera <- orrery.Camera3D(); camera.eye_z = -10.0; camera.at_x = 0.0; camera.up_y = 1.0;", 0.0f, 0.0f,
         960.0f, 540.0f, 1920.0f, 1080.0f},
        {"camera <- orrery.Camera3D(); camera.eye_z = -10.0; camera.at_x = 0.0; camera.up_y = 1.0;"
         "camera.render_target_width = 1280; camera.render_target_height = 720;",
         0.0f, 0.0f, 640.0f, 360.0f, 1280.0f, 720.0f},
    };
    for (const auto& c : cases) {
        Run(std::string(c.setup) + "camera.UpdateViewProjectionMatrix();");
        // The setup text decides which camera type to fetch from the script.
        const bool flat = std::string(c.setup).find("Camera2D") != std::string::npos;
        const D3DMATRIX viewProjection = flat ? Engine<Orrery::Camera2D>("camera")->ViewProjection()
                                              : Engine<Orrery::Camera3D>("camera")->ViewProjection();
        const Vector4 point = Project(ToMatrix(viewProjection), c.worldX, c.worldY, 0.0f);
        EXPECT_NEAR(point[0], clipX(c.pixelX, c.targetW), 1e-5f) << c.setup;
        EXPECT_NEAR(point[1], clipY(c.pixelY, c.targetH), 1e-5f) << c.setup;
    }
    // Clears the graphics object so the fixture's TearDown sees no graphics set.
    system_->SetGraphics(nullptr);
}

// The cameras take the picture's place from the graphics object's picture frame alone: a screen
// size that fills the back buffer (what a full-screen request at the desktop's size leaves) does
// not move the picture to the corner, and a frame at the corner keeps it there.
TEST_F(CameraTest, CamerasPutThePictureWhereThePictureFrameSays)
{
    auto graphics = std::make_shared<RecordingGraphics>();
    graphics->fullScreenWidth = 1920;
    graphics->fullScreenHeight = 1080;
    graphics->SetFullScreen(true);
    system_->SetGraphics(graphics);
    // The screen size changes while the frame stays, and then the frame moves to the corner. The
    // expected position follows the frame alone: with screen 1920 × 1080 and frame (320, 180), the
    // 2D origin still lands at (320, 180).
    const struct {
        std::int32_t screenWidth, screenHeight;
        GX4::PictureFrame frame;
        float pixelX, pixelY;  // where the camera's world origin lands
    } cases[] = {
        {1920, 1080, {320.0f, 180.0f, 1280.0f, 720.0f}, 320.0f, 180.0f},
        {1280, 720, {320.0f, 180.0f, 1280.0f, 720.0f}, 320.0f, 180.0f},
        {1280, 720, {43.0f, 24.0f, 1280.0f, 720.0f}, 43.0f, 24.0f},
        {1920, 1080, {0.0f, 0.0f, 1920.0f, 1080.0f}, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        graphics->SetScreenSize(c.screenWidth, c.screenHeight);
        graphics->SetPictureFrame(c.frame);
        for (const char* kind : {"Camera2D", "Camera3D"}) {
            const std::string flat = std::string(kind) == "Camera2D" ? "" : "camera.eye_z = -10.0; camera.at_x = 0.0; camera.up_y = 1.0;";
            Run(std::string("camera <- orrery.") + kind + "();" + flat + "camera.UpdateViewProjectionMatrix();");
            const D3DMATRIX viewProjection = flat.empty() ? Engine<Orrery::Camera2D>("camera")->ViewProjection()
                                                          : Engine<Orrery::Camera3D>("camera")->ViewProjection();
            // A 3D camera looking at the origin puts it in the middle of its picture.
            const float middleX = flat.empty() ? 0.0f : static_cast<float>(c.screenWidth) * 0.5f;
            const float middleY = flat.empty() ? 0.0f : static_cast<float>(c.screenHeight) * 0.5f;
            const Vector4 point = Project(ToMatrix(viewProjection), 0.0f, 0.0f, 0.0f);
            // Both axes are checked in the 1920 × 1080 back buffer's clip space, with y pointing
            // down in pixels.
            EXPECT_NEAR(point[0], 2.0f * (c.pixelX + middleX) / 1920.0f - 1.0f, 1e-5f) << kind << " " << c.screenWidth;
            EXPECT_NEAR(point[1], 1.0f - 2.0f * (c.pixelY + middleY) / 1080.0f, 1e-5f) << kind << " " << c.screenWidth;
        }
    }
    system_->SetGraphics(nullptr);
}

// The perspective projection written out: x' = x / (aspect tan(fov/2)), y' = y / tan(fov/2),
// z' = far (z - near) / (far - near), w = z.
TEST_F(CameraTest, Camera3DProjectionUpdatesDifferOnlyInTheOffsetSign)
{
    Run("camera <- orrery.Camera3D(); camera.eye_z = -10.0; camera.at_x = 0.0; camera.up_y = 1.0;"
        "camera.UpdateViewProjectionMatrix();");
    auto camera = Engine<Orrery::Camera3D>("camera");
    // The projection from UpdateViewProjectionMatrix and the one from UpdateProjectionMatrix alone
    // must agree while both offsets are zero.
    const Matrix together = ToMatrix(camera->Projection());
    Run("camera.UpdateProjectionMatrix();");
    const Matrix alone = ToMatrix(camera->Projection());
    EXPECT_EQ(together, alone);
    // Works out 1/tan(fov/2) for a fov of π/4.
    const float focal = 1.0f / std::tan(0.7853982f / 2.0f);
    const Vector4 point = Project(ToMatrix(camera->ViewProjection()), 2.0f, 1.0f, 0.0f);
    // With the eye at z = −10, the point (2, 1, 0) is at depth 10. The expected values take aspect
    // 1280/720, near 1 and far 256 in the formula above, so z' = 256 × 9 / (255 × 10).
    ExpectNear(point, 2.0f * focal / (1280.0f / 720.0f) / 10.0f, 1.0f * focal / 10.0f, 256.0f * (10.0f - 1.0f) / (255.0f * 10.0f),
               "point at depth 10");

    Run("camera.offset_x = 64; camera.offset_y = 36; camera.UpdateViewProjectionMatrix();");
    const Matrix negative = ToMatrix(camera->Projection());
    Run("camera.UpdateProjectionMatrix();");
    const Matrix positive = ToMatrix(camera->Projection());
    // The offset translation goes into the third row's x and y (w = z there).
    EXPECT_NEAR(positive[2][0] - together[2][0], 2.0f * 64.0f / 1280.0f, 1e-6f);
    EXPECT_NEAR(positive[2][1] - together[2][1], -2.0f * 36.0f / 720.0f, 1e-6f);
    EXPECT_NEAR(negative[2][0] - together[2][0], -2.0f * 64.0f / 1280.0f, 1e-6f);
    EXPECT_NEAR(negative[2][1] - together[2][1], 2.0f * 36.0f / 720.0f, 1e-6f);
    // Rows 0, 1 and 3 hold no offset, so the two updates must agree there exactly.
    for (int r : {0, 1, 3})
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(positive[r][c], negative[r][c]) << r << "," << c;
}

TEST_F(CameraTest, BillboardOfACameraLookingAlongZIsTheIdentity)
{
    Run("camera <- orrery.Camera3D(); camera.eye_z = -10.0; camera.at_x = 0.0; camera.up_y = 1.0;"
        "camera.UpdateViewMatrix(); billboard <- orrery.Matrix(); camera.GetBillboardMatrix(billboard);"
        "plain <- orrery.D3DMatrix(); camera.GetViewMatrix(plain);");
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(Evaluate("billboard").Cast<D3DXMATRIX>().m[r][c], r == c ? 1.0f : 0.0f, 1e-6f);
    // The eye at z = −10 gives a view translation of +10 along z.
    EXPECT_NEAR(Evaluate("plain").Cast<D3DMATRIX>().m[3][2], 10.0f, 1e-6f);
}

TEST_F(CameraTest, HandOffsNameTheirMatrices)
{
    // A left edge of 100 gives a view translation of −100 in x.
    Run("camera <- orrery.Camera2D(); camera.left = 100; camera.right = 1380;");
    auto camera = Engine<Orrery::Camera2D>("camera");
    fx_->views.clear();
    fx_->projections.clear();
    // UpdateViewMatrix hands the FX a view only. UpdateProjectionMatrix hands a projection only.
    // UpdateViewProjectionMatrix hands one of each.
    Run("camera.UpdateViewMatrix();");
    ASSERT_EQ(fx_->views.size(), 1u);
    EXPECT_TRUE(fx_->projections.empty());
    EXPECT_EQ(ToMatrix(fx_->views[0]), ToMatrix(camera->View()));
    EXPECT_NEAR(ToMatrix(fx_->views[0])[3][0], -100.0f, 1e-6f);
    Run("camera.UpdateProjectionMatrix();");
    ASSERT_EQ(fx_->projections.size(), 1u);
    EXPECT_EQ(fx_->views.size(), 1u);
    EXPECT_EQ(ToMatrix(fx_->projections[0]), ToMatrix(camera->Projection()));
    Run("camera.UpdateViewProjectionMatrix();");
    EXPECT_EQ(fx_->views.size(), 2u);
    EXPECT_EQ(fx_->projections.size(), 2u);
}

TEST_F(CameraTest, ACameraInTwoSlotsRecomputesInEachAndLeavesNoConnectionWhenDestroyed)
{
    // The camera connects once to first and twice to second (at 0 and at 2).
    Run("first <- orrery.renderer.CreateCommandSlot(\"first\"); second <- orrery.renderer.CreateCommandSlot(\"second\");"
        "camera <- orrery.Camera3D(); camera.ConnectRenderSlot(first, 0); camera.ConnectRenderSlot(second, 0);"
        "camera.ConnectRenderSlot(second, 2);");
    fx_->views.clear();
    Run("first.Execute();");
    EXPECT_EQ(fx_->views.size(), 1u);
    // Executing second recomputes the view once for each connection. Moving the eye in between
    // makes the latest view differ from the first.
    Run("camera.eye_y = 5.0; second.Execute();");
    ASSERT_EQ(fx_->views.size(), 3u);
    EXPECT_NE(fx_->views[0], fx_->views[2]);
    // Once the script drops the camera, neither slot hands any further view, so no connection
    // outlives it.
    Run("camera = null; first.Execute(); second.Execute();");
    EXPECT_EQ(fx_->views.size(), 3u);
}

TEST_F(CameraTest, IntegerPropertiesKeep32Bits)
{
    // Values are cut to 32 bits. 0x1FFFFFFFF keeps 0xFFFFFFFF, which reads as −1, and 0x80000000
    // reads as −2147483648.
    Run("camera <- orrery.Camera2D(); camera.groupLeft = 0x1FFFFFFFF; camera.updateGroup = 0x80000000;");
    EXPECT_EQ(Evaluate("camera.groupLeft").Cast<int>(), -1);
    EXPECT_EQ(Evaluate("camera.updateGroup").Cast<SQInteger>(), -2147483648LL);
    // A plain integer in place of a matrix raises the type error, naming both accepted matrix
    // types.
    EXPECT_EQ(machine_.ErrorOf("camera.GetViewMatrix(5);"), "wrong type (Matrix or D3DMatrix expected)");
}

}  // namespace
