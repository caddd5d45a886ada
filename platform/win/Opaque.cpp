// Windows show what they draw, never what lies behind them: a compositor blends a surface with an alpha
// channel by that alpha, and neither the device's pictures nor ImGui's blending keep it at 1.
#include <epoxy/gl.h>

#include "platform/win/WindowImpl.h"

namespace platform::win {

void MakeOpaque() {
    GLint draw = 0, bits = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    if (draw != 0) return;
    // ES names the window's colour buffer GL_BACK, desktop GL (whose GL_BACK means both sides) GL_BACK_LEFT.
    const GLenum back = epoxy_is_desktop_gl() ? GL_BACK_LEFT : GL_BACK;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, back, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &bits);
    if (bits == 0) return;   // nothing to blend with: X visuals of depth 24, most EGL window configs
    GLboolean mask[4];
    GLfloat clear[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    if (scissor) glDisable(GL_SCISSOR_TEST);
    // glClear, not glClearBufferfv: Mesa's EGL pbuffers (the offscreen driver) ignore the latter.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

}  // namespace platform::win
