// gx4-shot: draws one sprite of an image file (packed bitmap, BMP, PNG or DXT DDS) in the middle
// of a frame, headless, and writes the frame as PNG, so that a person can see how sprites draw.
// Usage: gx4-shot IMAGE OUT.png [--size WxH] [--scale S] [--rotate DEGREES] [--color AARRGGBB]
//        [--background AARRGGBB] [--blend MODE]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>

#include "host/d3d9/D3D9.h"
#include "host/d3d9/Screenshot.h"
#include "host/window/Messages.h"
#include "host/window/Window.h"
#include "platform/graphics/ID3D9Device.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsContext.h"
#include "platform/graphics/TextureResource.h"
#include "platform/graphics/sprite/Sprite.h"
#include "tools/usage/ToolUsage.h"

namespace {

// Defaults are a 320x240 frame, scale 1, no rotation, colour FFFFFFFF and blend mode 1. The image
// and output paths stay null until ParseOptions sees two positional arguments.
struct Options {
    const char* image = nullptr;
    const char* output = nullptr;
    int width = 320;
    int height = 240;
    float scale = 1.0f;
    float rotateDegrees = 0.0f;
    std::uint32_t color = 0xFFFFFFFFu;
    std::uint32_t background = 0xFF203040u;
    int blend = 1;
};

// Every message goes to default handling; the tool draws a single frame and handles no input
// itself.
LRESULT ShotWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// A value option takes the next argument only when one exists. A trailing "--scale" therefore
// falls through to the final branch and fails. Values other than --size are not checked: strtof,
// strtoul and atoi give 0 for text that is not a number, so "--scale x" draws at scale 0. The
// first plain argument is the image, the second the output, and a third fails.
bool ParseOptions(int argc, char** argv, Options& options)
{
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--size") == 0 && hasValue) {
            // Both numbers must parse and be positive, e.g. "640x480"; "640" alone or "0x480"
            // fails.
            if (std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2 || options.width <= 0 ||
                options.height <= 0)
                return false;
        } else if (std::strcmp(argv[i], "--scale") == 0 && hasValue) {
            options.scale = std::strtof(argv[++i], nullptr);
        } else if (std::strcmp(argv[i], "--rotate") == 0 && hasValue) {
            options.rotateDegrees = std::strtof(argv[++i], nullptr);
        } else if (std::strcmp(argv[i], "--color") == 0 && hasValue) {
            // The colour is read as base 16, so "FF00FF00" and "0xFF00FF00" give the same value.
            options.color = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 16));
        } else if (std::strcmp(argv[i], "--background") == 0 && hasValue) {
            options.background = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 16));
        } else if (std::strcmp(argv[i], "--blend") == 0 && hasValue) {
            options.blend = std::atoi(argv[++i]);
        } else if (argv[i][0] != '-' && positional < 2) {
            (positional++ == 0 ? options.image : options.output) = argv[i];
        } else {
            return false;
        }
    }
    // Fewer than two plain arguments also fails, since image and output are both needed.
    return positional == 2;
}

// Returns 0 only when the PNG was written. Once the device exists, both the early return and the
// normal end release it.
int Shoot(const Options& options, HWND window)
{
    std::shared_ptr<GX4::IGraphics> graphics = GX4::CreateGraphics();
    if (!graphics->Create(window, options.width, options.height, false)) {
        std::fprintf(stderr, "gx4-shot: no graphics device\n");
        return 1;
    }
    std::uint32_t imageWidth = 0;
    std::uint32_t imageHeight = 0;
    GX4::TextureHandle texture =
        graphics->LoadTexture(options.image, nullptr, nullptr, nullptr, &imageWidth, &imageHeight);
    // A failed load is detected through the resource the handle points to, not the handle itself.
    if (!texture.resource->Get()) {
        std::fprintf(stderr, "gx4-shot: %s is not an image this system reads\n", options.image);
        graphics->Release();
        return 1;
    }

    GX4::Sprite sprite;
    const float width = static_cast<float>(imageWidth);
    const float height = static_cast<float>(imageHeight);
    // The source rectangle is the whole image, and the last two arguments are its centre. For a
    // 64x32 image they are (32, 16).
    sprite.Create(texture, 0.0f, 0.0f, width, height, width / 2.0f, height / 2.0f);
    sprite.SetColor(options.color);
    sprite.Scale(options.scale, options.scale, 1.0f);
    // Degrees become radians about the third axis, which lies in the screen plane: 90 gives about
    // 1.5708.
    sprite.Rotate(0.0f, 0.0f, options.rotateDegrees * std::numbers::pi_v<float> / 180.0f);
    // This moves the sprite to the frame middle, (160, 120) for the default 320x240.
    sprite.Translate(static_cast<float>(options.width) / 2.0f, static_cast<float>(options.height) / 2.0f, 0.0f);

    GX4::IGraphicsContext& context = **graphics->GetContext();
    // The state is reset first, then culling and depth testing are turned off. A negative scale
    // that flips the sprite's winding, or a stale depth value, therefore cannot hide it.
    context.ResetRenderState();
    context.SetCulling(D3DCULL_NONE);
    context.SetZTest(false);
    context.SetAlphaBlend(true);
    context.SetBlend(options.blend);
    context.BeginScene();
    // Clearing happens inside the scene, before the sprite, so the background fills every pixel
    // the sprite leaves.
    context.Clear(options.background);
    sprite.Render();
    context.EndScene();

    Host::RgbaImage frame;
    // The back buffer is read after EndScene. WritePng runs only when the read succeeds, and both
    // failures give the same message.
    const bool written = Host::ReadBackBuffer((*graphics->GetDevice())->GetDevice(), frame) &&
                         Host::WritePng(options.output, frame);
    if (!written)
        std::fprintf(stderr, "gx4-shot: cannot write %s\n", options.output);
    else
        std::printf("%s: %ux%u image drawn into a %dx%d frame\n", options.output, imageWidth, imageHeight,
                    options.width, options.height);
    // Released on both outcomes, after the frame has been read back.
    graphics->Release();
    return written ? 0 : 1;
}

}  // namespace

constexpr const char* kUsage =
    "usage: gx4-shot IMAGE OUT.png [--size WxH] [--scale S] [--rotate DEGREES] [--color AARRGGBB]\n"
    "                [--background AARRGGBB] [--blend MODE]\n"
    "Draws one sprite of IMAGE (packed bitmap, BMP, PNG or DXT DDS) in the middle of a frame,\n"
    "headless, and writes the frame as PNG.\n";

int main(int argc, char** argv)
{
    if (Tools::AsksForHelp(argc, argv))
        return Tools::PrintHelp(kUsage);
    Options options;
    // Usage errors exit with 2, kept apart from drawing or writing failures, which exit with 1.
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Headless unless the caller chose a video driver.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);

    WNDCLASSEXA windowClass;
    windowClass.lpfnWndProc = &ShotWindowProc;
    windowClass.lpszClassName = "gx4-shot";
    RegisterClassExA(&windowClass);
    // The window is as large as the requested frame, so the back buffer read back has that size.
    HWND window = CreateWindowExA("gx4-shot", "gx4-shot", options.width, options.height);
    if (window == nullptr) {
        std::fprintf(stderr, "gx4-shot: no window\n");
        return 1;
    }
    const int result = Shoot(options, window);
    // The window is released whatever Shoot returned.
    Host::ReleaseWindow(window);
    return result;
}
