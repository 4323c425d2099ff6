#pragma once

// OpenGL error checks of test and debug builds (VIREO_GL_CHECKS): the context's debug output
// where it has one, glGetError after groups of calls where it has none, and framebuffer
// completeness. What they find goes to Host::GlErrorLog. In other builds they are empty.
// Rendering thread only (the context must be current).

namespace Host {

#ifdef VIREO_GL_CHECKS
// Whether contexts are asked for with the debug flag.
inline constexpr bool kGlChecks = true;
// Installs the debug-output callback on the current context; false when it has no debug output.
bool InstallGlDebugOutput();
// Records the pending errors of the current context (where there is no debug output), naming the
// group of calls they come from.
void CheckGlErrors(const char* where);
// Records an incomplete framebuffer bound to target.
void CheckGlFramebuffer(unsigned target, const char* where);
#else
inline constexpr bool kGlChecks = false;
inline bool InstallGlDebugOutput() { return false; }
inline void CheckGlErrors(const char*) {}
inline void CheckGlFramebuffer(unsigned, const char*) {}
#endif

// Test hook: a call with an invalid enum on the current context.
void IssueInvalidGlEnum();

}  // namespace Host
