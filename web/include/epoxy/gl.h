#pragma once
// The browser build's GL: WebGL 2 through emscripten's OpenGL ES 3.0 headers, under the header name the
// platform layer includes natively (libepoxy). Only the ES 3.0 path runs here (GlCaps reports no direct state
// access, no clip control, no debug output, no swizzle...), so the desktop names below exist only for the
// compiler: each function stops the program with its name if it is ever reached, and the constants carry
// their desktop values so that a table naming them still builds.
#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef GLAPIENTRY
#define GLAPIENTRY
#endif

inline bool epoxy_is_desktop_gl() { return false; }
inline int epoxy_gl_version() { return 30; }
// Only the extensions whose functions and values emscripten's WebGL 2 binding passes through: a browser may
// offer EXT_clip_control or WEBGL_provoking_vertex, but this binding has no entry point for them.
inline bool epoxy_has_gl_extension(const char* name) {
    static const char* const kUsable[] = {"GL_EXT_texture_filter_anisotropic"};
    bool usable = false;
    for (const char* u : kUsable) usable = usable || std::strcmp(u, name) == 0;
    if (!usable) return false;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (e && std::strcmp(e, name) == 0) return true;
    }
    return false;
}

[[noreturn]] inline void LumarisWebGlMissing(const char* name) {
    std::fprintf(stderr, "lumaris: %s is not in WebGL 2 and was called on the OpenGL ES path\n", name);
    std::abort();
}

#define GL_BACK_LEFT 0x0402
#define GL_BGR 0x80E0
#define GL_BGRA 0x80E1
#define GL_CLAMP_TO_BORDER 0x812D
#define GL_MIRROR_CLAMP_TO_EDGE 0x8743
#define GL_TEXTURE_BORDER_COLOR 0x1004
#define GL_TEXTURE_MAX_ANISOTROPY 0x84FE
#define GL_MAX_TEXTURE_MAX_ANISOTROPY 0x84FF
#define GL_TEXTURE_CUBE_MAP_SEAMLESS 0x884F
#define GL_TEXTURE_SWIZZLE_RGBA 0x8E46
#define GL_UNSIGNED_SHORT_4_4_4_4_REV 0x8365
#define GL_UNSIGNED_SHORT_1_5_5_5_REV 0x8366
#define GL_UNSIGNED_INT_8_8_8_8_REV 0x8367
#define GL_DYNAMIC_STORAGE_BIT 0x0100
#define GL_UPPER_LEFT 0x8CA2
#define GL_ZERO_TO_ONE 0x935F
#define GL_FIRST_VERTEX_CONVENTION 0x8E4D
#define GL_LAST_VERTEX_CONVENTION 0x8E4E
#define GL_LINE 0x1B01
#define GL_FILL 0x1B02
#define GL_DEBUG_OUTPUT_SYNCHRONOUS 0x8242
#define GL_DEBUG_SOURCE_SHADER_COMPILER 0x8248
#define GL_DEBUG_TYPE_ERROR 0x824C
#define GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR 0x824D
#define GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR 0x824E
#define GL_DEBUG_OUTPUT 0x92E0

typedef void(GLAPIENTRY* GLDEBUGPROC)(GLenum, GLenum, GLuint, GLenum, GLsizei, const GLchar*, const void*);

// Desktop-only functions: any arguments, never a result that is used.
#define LUMARIS_WEB_MISSING(name) \
    template <typename... A> inline void name(A...) { LumarisWebGlMissing(#name); }
LUMARIS_WEB_MISSING(glBindTextureUnit)
LUMARIS_WEB_MISSING(glBlitNamedFramebuffer)
LUMARIS_WEB_MISSING(glClearTexImage)
LUMARIS_WEB_MISSING(glClipControl)
LUMARIS_WEB_MISSING(glColorMaski)
LUMARIS_WEB_MISSING(glCreateBuffers)
LUMARIS_WEB_MISSING(glCreateFramebuffers)
LUMARIS_WEB_MISSING(glCreateRenderbuffers)
LUMARIS_WEB_MISSING(glCreateSamplers)
LUMARIS_WEB_MISSING(glCreateTextures)
LUMARIS_WEB_MISSING(glCreateVertexArrays)
LUMARIS_WEB_MISSING(glDebugMessageCallback)
LUMARIS_WEB_MISSING(glDebugMessageControl)
LUMARIS_WEB_MISSING(glDrawElementsBaseVertex)
LUMARIS_WEB_MISSING(glEnableVertexArrayAttrib)
LUMARIS_WEB_MISSING(glGenerateTextureMipmap)
LUMARIS_WEB_MISSING(glGetTextureSubImage)
LUMARIS_WEB_MISSING(glInvalidateBufferData)
LUMARIS_WEB_MISSING(glNamedBufferData)
LUMARIS_WEB_MISSING(glNamedBufferStorage)
LUMARIS_WEB_MISSING(glNamedBufferSubData)
LUMARIS_WEB_MISSING(glNamedFramebufferDrawBuffers)
LUMARIS_WEB_MISSING(glNamedFramebufferReadBuffer)
LUMARIS_WEB_MISSING(glNamedFramebufferRenderbuffer)
LUMARIS_WEB_MISSING(glNamedFramebufferTexture)
LUMARIS_WEB_MISSING(glNamedFramebufferTextureLayer)
LUMARIS_WEB_MISSING(glNamedRenderbufferStorage)
LUMARIS_WEB_MISSING(glPolygonMode)
LUMARIS_WEB_MISSING(glProgramUniform1f)
LUMARIS_WEB_MISSING(glProgramUniform1fv)
LUMARIS_WEB_MISSING(glProgramUniform1i)
LUMARIS_WEB_MISSING(glProgramUniform2fv)
LUMARIS_WEB_MISSING(glProgramUniform3fv)
LUMARIS_WEB_MISSING(glProgramUniform4f)
LUMARIS_WEB_MISSING(glProgramUniform4fv)
LUMARIS_WEB_MISSING(glProgramUniformMatrix3fv)
LUMARIS_WEB_MISSING(glProgramUniformMatrix4fv)
LUMARIS_WEB_MISSING(glProvokingVertex)
LUMARIS_WEB_MISSING(glTextureParameteriv)
LUMARIS_WEB_MISSING(glTextureStorage2D)
LUMARIS_WEB_MISSING(glTextureSubImage2D)
LUMARIS_WEB_MISSING(glTextureSubImage3D)
LUMARIS_WEB_MISSING(glVertexArrayAttribBinding)
LUMARIS_WEB_MISSING(glVertexArrayAttribFormat)
LUMARIS_WEB_MISSING(glVertexArrayElementBuffer)
LUMARIS_WEB_MISSING(glVertexArrayVertexBuffer)
#undef LUMARIS_WEB_MISSING
template <typename... A> inline GLenum glCheckNamedFramebufferStatus(A...) {
    LumarisWebGlMissing("glCheckNamedFramebufferStatus");
}
template <typename... A> inline void* glMapNamedBufferRange(A...) { LumarisWebGlMissing("glMapNamedBufferRange"); }
template <typename... A> inline GLboolean glUnmapNamedBuffer(A...) { LumarisWebGlMissing("glUnmapNamedBuffer"); }
