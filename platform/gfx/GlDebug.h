// GL faults reported where they happen. When asked for (before the context is made: the --gl-debug
// option, or LUMARIS_GL_DEBUG=1 in the environment, as the test suite and CI set it), the context gets the
// driver's synchronous debug-message callback: every GL error, and every use the driver reports as
// undefined or deprecated behaviour, becomes one line of the platform's debug output naming the device
// operation in progress (the driver's text names the GL call on Mesa), and the run ends with exit code 1
// at the next Present, or at the process's end if none follows.
// Off, the only cost is one predictable branch per operation that names itself; nothing per GL call.
#pragma once

namespace platform::gfx {

// Asks for the debug messages; takes effect when the context is made (GlContext::Get).
void EnableGlDebug();
bool GlDebugEnabled();
// Installs the callback on the current context. Called by the context once made, when enabled.
void InstallGlDebug();

namespace gl_debug_detail {
inline bool g_enabled = false;
inline thread_local const char* t_operation = nullptr;
}  // namespace gl_debug_detail

// Names the operation whose GL calls follow (a Direct3D or D3DX call, by its name) while it lives;
// nested operations name the innermost. The name must outlive the scope (a string literal).
class GlOperation {
public:
    explicit GlOperation(const char* name) {
        if (gl_debug_detail::g_enabled) {
            m_outer = gl_debug_detail::t_operation;
            gl_debug_detail::t_operation = name;
        }
    }
    ~GlOperation() {
        if (gl_debug_detail::g_enabled) gl_debug_detail::t_operation = m_outer;
    }
    GlOperation(const GlOperation&) = delete;
    GlOperation& operator=(const GlOperation&) = delete;

private:
    const char* m_outer = nullptr;
};

// Faults (errors, undefined or deprecated behaviour) reported since the start.
int GlFaultCount();
// Ends the process with exit code 1 if a fault has been reported. Call where no GL call is in progress.
void EndRunAfterGlFault();

}  // namespace platform::gfx
