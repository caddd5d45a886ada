// Which GL the device runs on, and what it may rely on there. The path is chosen once, when the context is
// made (GL 4.5 core, GL 3.3 core or OpenGL ES 3.0); each field says whether one feature beyond that path's
// version is there, from its version or a checked extension, so every fallback is switched by one flag
// read here rather than by looking at strings per call. Without a context the fields describe GL 4.5.
#pragma once

namespace platform::gfx {

enum class GlPath { Auto, Gl45, Gl33, Es3 };

struct GlCaps {
    GlPath path = GlPath::Gl45;
    bool es = false;               // OpenGL ES: GLSL ES 3.00, no desktop-only enables
    bool dsa = true;               // direct state access, glProgramUniform, vertex attribute bindings,
                                   // glClearTexImage, glGetTextureSubImage, glInvalidateBufferData (4.5)
    bool texStorage = true;        // immutable texture storage (4.2, ES 3.0)
    bool bgra = true;              // BGRA and *_REV client formats, texture swizzles, GL_BGRA vertex colours
    bool clipControl = true;       // D3D's depth range and row order from glClipControl
    bool baseVertex = true;        // glDrawElementsBaseVertex
    bool provokingVertex = true;   // glProvokingVertex: a flat colour from the first vertex
    bool polygonMode = true;       // wireframe fill
    bool mirrorClamp = true;       // GL_MIRROR_CLAMP_TO_EDGE
    bool borderClamp = true;       // GL_CLAMP_TO_BORDER and a border colour
    bool samplerBinding = true;    // layout(binding = N) on samplers in GLSL (4.20)
    bool blockingWait = true;      // glClientWaitSync with a timeout (every path here; WebGL allows only 0)
    bool colorMaskIndexed = true;  // glColorMaski: a colour mask per draw buffer (3.0, ES 3.2)
};

// Asks for a path; takes effect when the context is made. Auto takes the first of 4.5, 3.3, ES 3.0 offered.
void RequestGlPath(GlPath path);
GlPath RequestedGlPath();
// The path's name as the command line spells it: "4.5", "3.3", "es3" ("auto" for Auto).
const char* GlPathName(GlPath path);

// The caps of the context (GL 4.5's before one is made).
const GlCaps& Caps();
// What `path` may rely on, given the extensions `has` reports. Gl45 (and Auto) give every field.
template <typename HasExtension>
GlCaps CapsFor(GlPath path, HasExtension has);
void SetCaps(const GlCaps& caps);

template <typename HasExtension>
GlCaps CapsFor(GlPath path, HasExtension has) {
    GlCaps c;
    if (path == GlPath::Gl45 || path == GlPath::Auto) return c;
    c.path = path;
    c.es = path == GlPath::Es3;
    c.dsa = false;
    c.samplerBinding = false;
    c.texStorage = c.es;
    c.bgra = !c.es;
    c.clipControl = has(c.es ? "GL_EXT_clip_control" : "GL_ARB_clip_control");
    c.baseVertex = !c.es || has("GL_EXT_draw_elements_base_vertex") || has("GL_OES_draw_elements_base_vertex");
    c.provokingVertex = !c.es || has("GL_EXT_provoking_vertex");
    c.polygonMode = !c.es;   // NV_polygon_mode has a function of its own; ES does without wireframe
    c.mirrorClamp = has(c.es ? "GL_EXT_texture_mirror_clamp_to_edge" : "GL_ARB_texture_mirror_clamp_to_edge") ||
                    has("GL_EXT_texture_mirror_clamp");
    c.borderClamp = !c.es || has("GL_OES_texture_border_clamp") || has("GL_EXT_texture_border_clamp");
    c.colorMaskIndexed = !c.es || has("GL_OES_draw_buffers_indexed") || has("GL_EXT_draw_buffers_indexed");
    return c;
}

}  // namespace platform::gfx
