#include "host/d3d9/GlErrorChecks.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <string>

#include "host/d3d9/GlHeaders.h"
#include "host/glcheck/GlErrorLog.h"

namespace Host {

#ifdef VIREO_GL_CHECKS
namespace {

// Set once a context reports through its debug output; the glGetError checks then stay quiet.
std::atomic<bool> gDebugOutput{false};

const char* ErrorName(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: return "GL error";
    }
}

void APIENTRY OnDebugMessage(GLenum source, GLenum type, GLuint, GLenum, GLsizei length, const GLchar* message,
                             const void*)
{
    // Errors of GL calls only: a shader that does not compile is the program builder's failure
    // result, reported there. The driver's text names the call ("glEnable(...)").
    if (source == GL_DEBUG_SOURCE_API && type == GL_DEBUG_TYPE_ERROR)
        GlErrorLog::Record(length >= 0 ? std::string(message, static_cast<std::size_t>(length)) : std::string(message));
}

}  // namespace

bool InstallGlDebugOutput()
{
    if (!SDL_GL_ExtensionSupported("GL_KHR_debug"))
        return false;
    auto callback = reinterpret_cast<PFNGLDEBUGMESSAGECALLBACKPROC>(SDL_GL_GetProcAddress("glDebugMessageCallback"));
    if (callback == nullptr)
        return false;
    // Synchronous: the message arrives inside the failing call, on its thread.
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    callback(&OnDebugMessage, nullptr);
    gDebugOutput = true;
    return true;
}

void CheckGlErrors(const char* where)
{
    if (gDebugOutput)
        return;
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
        GlErrorLog::Record(std::string(where) + ": " + ErrorName(error));
}

void CheckGlFramebuffer(unsigned target, const char* where)
{
    const GLenum status = glCheckFramebufferStatus(target);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        GlErrorLog::Record(std::string(where) + ": framebuffer incomplete (status " + std::to_string(status) + ")");
}
#endif

void IssueInvalidGlEnum()
{
    glEnable(0xFFFFu);
    CheckGlErrors("test hook glEnable");
}

}  // namespace Host
