#pragma once

// The plain reference of the peer benchmarks: a small SDL2 + OpenGL 3.3 core renderer of our own
// that draws a frame the simplest way a fast 2D renderer does: one streamed vertex buffer, one
// draw call per run of quads with one texture, one trivial shader (texel times vertex colour,
// nearest texel as the engine's sprite sampler), alpha blending on, no depth, then flush and swap.
// Its own hidden window and context; one thread (the caller's).

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

namespace Bench::Peer {

struct Quad {
    float left, top, width, height;
    // Texture coordinates of the left-top and right-bottom corners.
    float u0, v0, u1, v1;
    std::uint32_t colour;  // 0xAABBGGRR, as bytes r, g, b, a
};

class PlainRenderer {
public:
    PlainRenderer(int width, int height);
    ~PlainRenderer();
    PlainRenderer(const PlainRenderer&) = delete;
    PlainRenderer& operator=(const PlainRenderer&) = delete;

    bool Ready() const { return context_ != nullptr; }
    // An RGBA texture of zero texels.
    GLuint MakeTexture(int width, int height);

    void BeginFrame();
    // Quads of one texture: one draw.
    void Draw(GLuint texture, const std::vector<Quad>& quads);
    void EndFrame();

private:
    struct Vertex {
        float x, y, u, v;
        std::uint32_t colour;
    };

    int width_;
    int height_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    GLuint program_ = 0;
    GLuint vertexArray_ = 0;
    GLuint buffer_ = 0;
    std::vector<GLuint> textures_;
    std::vector<Vertex> vertices_;
};

}  // namespace Bench::Peer
