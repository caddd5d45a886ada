// Direct3D 9 enumerations as their GL equivalents: one table per kind, read like the two APIs' lists.
// A value missing from a table maps to the kind's default, as GL has no "invalid" state to fall into.
#pragma once
#include <epoxy/gl.h>

#include "platform/gfx/D3D9.h"
#include "platform/gfx/GlCaps.h"

namespace platform::gfx {

GLenum GlBlendFactor(DWORD blend);        // D3DBLEND; default GL_ONE
GLenum GlBlendEquation(DWORD op);         // D3DBLENDOP; default GL_FUNC_ADD
GLenum GlCompareFunc(DWORD func);         // D3DCMPFUNC; default GL_ALWAYS
GLenum GlWrapMode(DWORD address);         // D3DTEXTUREADDRESS; default GL_REPEAT
// The same where the path may lack mirror-once and border addressing: mirror-once becomes a mirrored repeat
// (the same over -1..1, the range it is meant for; a clamp to the edge matches it from 0 up only), a border
// a clamp to the edge (the edge texels show where the border colour would).
GLenum GlWrapMode(DWORD address, const GlCaps& caps);
GLenum GlMagFilter(DWORD magFilter);      // D3DTEXTUREFILTERTYPE
GLenum GlMinFilter(DWORD minFilter, DWORD mipFilter);

// The GL primitive of a D3D primitive type and how many vertices `count` primitives take; mode 0 for
// an unknown type.
struct GlPrimitive {
    GLenum mode;
    GLsizei vertices;
};
GlPrimitive GlPrimitiveOf(D3DPRIMITIVETYPE type, UINT count);

// A D3DCOLOR (A8R8G8B8) as four floats 0..1.
D3DCOLORVALUE ColorValue(D3DCOLOR color);

}  // namespace platform::gfx
