/*
 * Draws screen-space quads through one shader program, one vertex array and one streamed vertex
 * buffer, all made once by the constructor and left bound. Each Draw therefore only binds its
 * texture, refills the buffer and issues one draw. If the window or the context cannot be made,
 * the constructor returns early and context_ stays null, which Ready() reports. A frame is
 * BeginFrame, then any number of Draw calls, then EndFrame; the destructor deletes every texture
 * MakeTexture recorded.
 */
#include "bench/peer/PlainRenderer.h"

#include "bench/d3d9/BenchDevice.h"

namespace Bench::Peer {

namespace {

// Maps pixel positions, origin at the top left and y growing down, to clip space: with screen 1280
// x 720, (640, 0) becomes (0, 1), the top centre, and (0, 720) becomes (-1, -1).
const char* const kVertexSource = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texCoord;
layout(location = 2) in vec4 colour;
uniform vec2 screen;
out vec2 vertexTexCoord;
out vec4 vertexColour;
void main()
{
    gl_Position = vec4(position.x / screen.x * 2.0 - 1.0, 1.0 - position.y / screen.y * 2.0, 0.0, 1.0);
    vertexTexCoord = texCoord;
    vertexColour = colour;
}
)";

// The colour arrives as four bytes normalised to 0..1, so 0xFFFFFFFF leaves the texel as it is.
const char* const kFragmentSource = R"(#version 330 core
uniform sampler2D image;
in vec2 vertexTexCoord;
in vec4 vertexColour;
out vec4 outColour;
void main() { outColour = texture(image, vertexTexCoord) * vertexColour; }
)";

}  // namespace

PlainRenderer::PlainRenderer(int width, int height) : width_(width), height_(height)
{
    window_ = SDL_CreateWindow("plain reference", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window_) {
        return;
    }
    // On failure the constructor skips all GL set-up, so no GL call runs without a context.
    context_ = Bench::MakeContext(window_);
    if (!context_) {
        return;
    }
    program_ = Bench::LinkProgram(kVertexSource, kFragmentSource);
    // The program stays bound for the renderer's life; "image" samples unit 0, the unit Draw's
    // glBindTexture uses since no other unit is ever made active.
    glUseProgram(program_);
    glUniform2f(glGetUniformLocation(program_, "screen"), static_cast<float>(width), static_cast<float>(height));
    glUniform1i(glGetUniformLocation(program_, "image"), 0);
    glGenVertexArrays(1, &vertexArray_);
    glBindVertexArray(vertexArray_);
    glGenBuffers(1, &buffer_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    // Recorded in the vertex array while buffer_ is bound, so later glBufferData calls refill the
    // buffer without re-specifying it: x, y at byte 0, u, v at 8, colour at 16, with a stride of
    // 20 bytes.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(0));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(8));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<const void*>(16));
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glViewport(0, 0, width, height);
}

PlainRenderer::~PlainRenderer()
{
    // GL deletes act on the current context, so it is made current first; all of this is skipped
    // when set-up never got a context.
    if (context_) {
        SDL_GL_MakeCurrent(window_, context_);
        glDeleteTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
        glDeleteBuffers(1, &buffer_);
        glDeleteVertexArrays(1, &vertexArray_);
        glDeleteProgram(program_);
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
    }
    if (window_) {
        SDL_DestroyWindow(window_);
    }
}

GLuint PlainRenderer::MakeTexture(int width, int height)
{
    // Makes this context current, since another context may have been made current since the last
    // frame.
    SDL_GL_MakeCurrent(window_, context_);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Sized in size_t, so a 1280 x 720 texture needs 3,686,400 bytes without int overflow.
    const std::vector<std::uint8_t> zero(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    textures_.push_back(texture);
    return texture;
}

void PlainRenderer::BeginFrame()
{
    SDL_GL_MakeCurrent(window_, context_);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Each quad becomes two triangles from its corners 0, 1, 2 and 1, 3, 2: three quads give 18
// vertices, or 360 bytes. It relies on BeginFrame having made the context current.
void PlainRenderer::Draw(GLuint texture, const std::vector<Quad>& quads)
{
    vertices_.clear();
    for (const Quad& q : quads) {
        const float right = q.left + q.width;
        const float bottom = q.top + q.height;
        const Vertex corners[4] = {{q.left, q.top, q.u0, q.v0, q.colour},
                                   {right, q.top, q.u1, q.v0, q.colour},
                                   {q.left, bottom, q.u0, q.v1, q.colour},
                                   {right, bottom, q.u1, q.v1, q.colour}};
        for (int index : {0, 1, 2, 1, 3, 2}) {
            vertices_.push_back(corners[index]);
        }
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    // Orphaned and written whole each draw: the driver never waits for the previous contents.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)), vertices_.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size()));
}

void PlainRenderer::EndFrame()
{
    // The swap of a hidden off-screen window alone would leave the frame binned and undrawn.
    glFlush();
    SDL_GL_SwapWindow(window_);
}

}  // namespace Bench::Peer
