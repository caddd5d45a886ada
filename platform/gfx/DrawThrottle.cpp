#include "platform/gfx/DrawThrottle.h"

#include "platform/gfx/GlCompat.h"
#include "platform/gfx/GlContext.h"

namespace platform::gfx {

DrawThrottle::~DrawThrottle() {
    if (m_previous) DeleteGl([fence = m_previous] { glDeleteSync(fence); });
}

void DrawThrottle::Drawn(std::uint64_t vertices) {
#ifdef __EMSCRIPTEN__
    (void)vertices;
    return;   // WebGL cannot wait on a fence (its longest wait is 0): the browser paces the page's drawing
#endif
    m_unfenced += vertices;
    if (m_unfenced < kVerticesPerFence) return;
    m_unfenced = 0;
    const GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (m_previous) {
        WaitFence(m_previous, GL_TIMEOUT_IGNORED);
        glDeleteSync(m_previous);
    }
    m_previous = fence;
}

}  // namespace platform::gfx
