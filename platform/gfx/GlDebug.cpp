#include "platform/gfx/GlDebug.h"

#include <epoxy/gl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/Windows.h"

namespace platform::gfx {
namespace {

std::atomic<int> g_faults{0};

const char* KindOf(GLenum type) {
    switch (type) {
        case GL_DEBUG_TYPE_ERROR: return "error";
        case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR: return "undefined behaviour";
        case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR: return "deprecated behaviour";
        default: return nullptr;
    }
}

void GLAPIENTRY OnMessage(GLenum, GLenum type, GLuint, GLenum, GLsizei length, const GLchar* message, const void*) {
    const char* kind = KindOf(type);
    if (!kind) return;   // only the three types are enabled; a driver may send others regardless
    ++g_faults;
    std::string line = "gfx: GL ";
    line += kind;
    if (const char* operation = gl_debug_detail::t_operation) {
        line += " during ";
        line += operation;
    } else {
        line += " outside the device's operations";
    }
    line += ": ";
    line.append(message, length >= 0 ? static_cast<std::size_t>(length) : std::strlen(message));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    OutputDebugStringA(line.c_str());
}

// A fault with no Present after it (at teardown, or in a program that never presents) still fails the run.
void FailAtExit() {
    if (g_faults.load() == 0) return;
    std::fprintf(stderr, "gfx: %d GL fault(s): the run ends with exit code 1\n", g_faults.load());
    std::fflush(nullptr);
    std::_Exit(1);
}

}  // namespace

void EnableGlDebug() { gl_debug_detail::g_enabled = true; }

bool GlDebugEnabled() {
    static const bool fromEnvironment = [] {
        const char* v = std::getenv("LUMARIS_GL_DEBUG");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    if (fromEnvironment) gl_debug_detail::g_enabled = true;
    return gl_debug_detail::g_enabled;
}

void InstallGlDebug() {
    // Desktop GL 4.3, ES 3.2 or KHR_debug give the messages; a context without them runs without.
    const bool offered = epoxy_gl_version() >= (epoxy_is_desktop_gl() ? 43 : 32) || epoxy_has_gl_extension("GL_KHR_debug");
    if (!offered) {
        OutputDebugStringA("gfx: this context gives no GL debug messages");
        return;
    }
    static const bool hooked = std::atexit(FailAtExit) == 0;
    (void)hooked;
    glEnable(GL_DEBUG_OUTPUT);
    // Synchronous: the callback runs inside the call that raised the message, on its thread, so the
    // operation named is the one in progress.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(OnMessage, nullptr);
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
    for (GLenum type : {GL_DEBUG_TYPE_ERROR, GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR, GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR})
        glDebugMessageControl(GL_DONT_CARE, type, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    // A shader that does not compile is the effect loader's error, reported with the compiler's log;
    // the API call itself has not failed.
    glDebugMessageControl(GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
}

int GlFaultCount() { return g_faults.load(); }

void EndRunAfterGlFault() {
    if (g_faults.load(std::memory_order_relaxed) != 0) ExitProcess(1);   // FailAtExit says why
}

}  // namespace platform::gfx
