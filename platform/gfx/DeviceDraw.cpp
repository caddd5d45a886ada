// The device's draw path: the vertex inputs, the raster and sampler states applied through the context's
// cache, the fixed-function program or the effect pass in force, its uniforms, and the draw calls.
#include <algorithm>

#include "platform/gfx/D3DToGl.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/FixedFunction.h"
#include "platform/gfx/FlatOrder.h"
#include "platform/gfx/GlCaps.h"
#include "platform/gfx/GlCompat.h"
#include "platform/gfx/GlDebug.h"
#include "platform/gfx/GlContext.h"
#include "platform/gfx/Texture.h"

namespace platform::gfx {

// PrepareDraw calls this only while m_rasterDirty is set, and every value is then handed over
// again. So whatever changes an input read here (m_rs, m_scissor, m_depth or m_secondMasked) has
// to set the flag, or the next draw keeps the old state.
void Device::ApplyRaster() {
    GlState& gl = m_context->State();
    // Without a depth buffer the test stays off whatever D3DRS_ZENABLE says; any value other than
    // D3DZB_FALSE counts as on.
    gl.Depth(m_rs[D3DRS_ZENABLE] != D3DZB_FALSE && m_depth, GlCompareFunc(m_rs[D3DRS_ZFUNC]),
             m_rs[D3DRS_ZWRITEENABLE] != FALSE);
    // Direct3D culls counter-clockwise triangles by default, so clockwise ones are the front faces.
    const DWORD cull = m_rs[D3DRS_CULLMODE];
    // The second argument is the winding kept as front: D3DCULL_CCW gives GL_CW, and D3DCULL_CW
    // gives GL_CCW so that the clockwise triangles go instead. D3DCULL_NONE turns culling off.
    gl.Cull(cull == D3DCULL_CW || cull == D3DCULL_CCW, cull == D3DCULL_CCW ? GL_CW : GL_CCW);
    gl.Blend(m_rs[D3DRS_ALPHABLENDENABLE] != FALSE, GlBlendFactor(m_rs[D3DRS_SRCBLEND]),
             GlBlendFactor(m_rs[D3DRS_DESTBLEND]), GlBlendEquation(m_rs[D3DRS_BLENDOP]));
    // The low four bits are Direct3D's red, green, blue and alpha write flags. m_secondMasked goes
    // along with them because the pair's framebuffer may be bound for target 0 alone, and the
    // second target must then keep its pixels.
    gl.ColorMask(static_cast<std::uint8_t>(m_rs[D3DRS_COLORWRITEENABLE] & 0xF), m_secondMasked);
    gl.Wireframe(m_rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME);
    gl.FlatFirstVertex(m_rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT);
    // Target rows are stored top row first, so the rectangle's top is the framebuffer's row 0 side.
    gl.Scissor(m_rs[D3DRS_SCISSORTESTENABLE] != FALSE, m_scissor.left, m_scissor.top,
               m_scissor.right - m_scissor.left, m_scissor.bottom - m_scissor.top);
    m_rasterDirty = false;
}

// Handles the units marked in m_samplerDirty: the unit's Direct3D sampler states are packed into a
// key, and the context supplies the sampler object for that key, so units with equal states can
// share one.
void Device::ApplySamplers() {
    GlState& gl = m_context->State();
    std::uint32_t pending = 0;
    for (DWORD unit = 0; unit < D3D_MAX_SAMPLERS; ++unit) {
        if (!(m_samplerDirty & (1u << unit))) continue;
        if (!m_stores[unit]) {   // nothing samples an empty unit: its sampler waits for a texture
            pending |= 1u << unit;
            continue;
        }
        const DWORD* s = m_ss[unit];
        // Three bits per address mode, two per filter, five for anisotropy, four for the mip level
        // and 32 for the border colour, 56 bits in all. Wrap (1) on all axes, linear (2) for
        // magnification and minification, no mip filter, anisotropy 1, level 0 and border 0 give
        // 73 + 1024 + 4096 + 32768 = 0x9449.
        const std::uint64_t key = (s[D3DSAMP_ADDRESSU] & 7) | (s[D3DSAMP_ADDRESSV] & 7) << 3 |
                                  (s[D3DSAMP_ADDRESSW] & 7) << 6 | (s[D3DSAMP_MAGFILTER] & 3) << 9 |
                                  (s[D3DSAMP_MINFILTER] & 3) << 11 | (s[D3DSAMP_MIPFILTER] & 3) << 13 |
                                  static_cast<std::uint64_t>(std::min<DWORD>(s[D3DSAMP_MAXANISOTROPY], 31)) << 15 |
                                  static_cast<std::uint64_t>(std::min<DWORD>(s[D3DSAMP_MAXMIPLEVEL], 15)) << 20 |
                                  static_cast<std::uint64_t>(s[D3DSAMP_BORDERCOLOR]) << 24;
        const GLint maxAniso = m_context->MaxSamplerAnisotropy();
        // The object is looked up by key alone, so a sampler state newly read in this function
        // also needs bits in the key; otherwise two different settings would end up on one
        // sampler.
        const GLuint sampler = m_context->SamplerFor(key, [s, maxAniso](GLuint id) {
            const GlCaps& caps = Caps();
            glSamplerParameteri(id, GL_TEXTURE_WRAP_S, static_cast<GLint>(GlWrapMode(s[D3DSAMP_ADDRESSU], caps)));
            glSamplerParameteri(id, GL_TEXTURE_WRAP_T, static_cast<GLint>(GlWrapMode(s[D3DSAMP_ADDRESSV], caps)));
            glSamplerParameteri(id, GL_TEXTURE_WRAP_R, static_cast<GLint>(GlWrapMode(s[D3DSAMP_ADDRESSW], caps)));
            glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(GlMagFilter(s[D3DSAMP_MAGFILTER])));
            glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER,
                                static_cast<GLint>(GlMinFilter(s[D3DSAMP_MINFILTER], s[D3DSAMP_MIPFILTER])));
            // D3DSAMP_MAXMIPLEVEL names the largest mip level allowed, which in GL is the lowest
            // level of detail: 2 keeps levels 0 and 1 from being sampled.
            glSamplerParameterf(id, GL_TEXTURE_MIN_LOD, static_cast<float>(s[D3DSAMP_MAXMIPLEVEL]));
            // Either filter asking for anisotropy is enough. The degree is held between 1 and the
            // context's limit, so 16 on a context that allows 8 becomes 8.
            if (maxAniso > 1 && (s[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || s[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC))
                glSamplerParameterf(id, GL_TEXTURE_MAX_ANISOTROPY,
                                    static_cast<float>(std::clamp<GLint>(static_cast<GLint>(s[D3DSAMP_MAXANISOTROPY]), 1, maxAniso)));
            if (!caps.borderClamp) return;   // no border colour to set
            const D3DCOLORVALUE b = ColorValue(s[D3DSAMP_BORDERCOLOR]);
            const GLfloat border[4] = {b.r, b.g, b.b, b.a};
            glSamplerParameterfv(id, GL_TEXTURE_BORDER_COLOR, border);
        });
        gl.Sampler(static_cast<int>(unit), sampler);
    }
    // Handled units are now clear; empty ones keep their bit, so their states are applied at the
    // first draw after a texture arrives.
    m_samplerDirty = pending;
}

// Packs the states that change the shader code, with the vertex format, into the two keys from
// which FixedProgram picks a program. Only texture stage 0 is read. A state read here must set
// m_fixedDirty when it changes; a new vertex format is noticed by PrepareDraw itself.
void Device::UpdateFixedKeys(const VertexLayout& layout) {
    const DWORD* t = m_tss[0];
    std::uint64_t vs = 0;
    if (layout.Has(kAttrNormal)) vs |= kVsNormal;
    if (layout.Has(kAttrColor0)) vs |= kVsDiffuse;
    if (layout.Has(kAttrColor1)) vs |= kVsSpecular;
    if (!Caps().bgra)
        for (const VertexAttribute& a : layout.attributes)
            if (a.size == GL_BGRA) vs |= a.location == kAttrColor0 ? kVsDiffuseBgra : a.location == kAttrColor1 ? kVsSpecularBgra : 0;
    // These bits are added only with lighting on, so unlit draws that differ just in their
    // lighting states share one program.
    if (m_rs[D3DRS_LIGHTING]) {
        vs |= kVsLighting;
        if (m_rs[D3DRS_SPECULARENABLE]) vs |= kVsSpecularLight;
        if (m_rs[D3DRS_NORMALIZENORMALS]) vs |= kVsNormalize;
        const bool vertexColors = m_rs[D3DRS_COLORVERTEX] != FALSE;
        // With D3DRS_COLORVERTEX off, each source becomes 0, which is D3DMCS_MATERIAL, and the
        // vertex colours play no part in the lighting.
        auto source = [&](D3DRENDERSTATETYPE s) -> std::uint64_t { return vertexColors ? (m_rs[s] & 3) : 0; };
        vs |= source(D3DRS_DIFFUSEMATERIALSOURCE) << kVsDiffuseSourceShift;
        vs |= source(D3DRS_AMBIENTMATERIALSOURCE) << kVsAmbientSourceShift;
        vs |= source(D3DRS_SPECULARMATERIALSOURCE) << kVsSpecularSourceShift;
        vs |= source(D3DRS_EMISSIVEMATERIALSOURCE) << kVsEmissiveSourceShift;
    }
    const bool flat = m_rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    if (flat) vs |= kVsFlat;
    const unsigned set = t[D3DTSS_TEXCOORDINDEX] & 7;
    vs |= static_cast<std::uint64_t>(set) << kVsTexSetShift;
    // Each texture coordinate set takes three bits for its component count: set 2 with two
    // components adds 2 << (kVsTexSizeShift + 6).
    for (unsigned i = 0; i < 8; ++i)
        vs |= static_cast<std::uint64_t>(layout.texSize[i] & 7) << (kVsTexSizeShift + 3 * i);

    std::uint64_t ps = 0;
    ps |= static_cast<std::uint64_t>(t[D3DTSS_COLOROP] & 0xF) << kPsColorOpShift;
    // Six bits keep the argument's source in the low four, plus the D3DTA_COMPLEMENT (0x10) and
    // D3DTA_ALPHAREPLICATE (0x20) modifiers.
    ps |= static_cast<std::uint64_t>(t[D3DTSS_COLORARG1] & 0x3F) << kPsColorArg1Shift;
    ps |= static_cast<std::uint64_t>(t[D3DTSS_COLORARG2] & 0x3F) << kPsColorArg2Shift;
    ps |= static_cast<std::uint64_t>(t[D3DTSS_ALPHAOP] & 0xF) << kPsAlphaOpShift;
    ps |= static_cast<std::uint64_t>(t[D3DTSS_ALPHAARG1] & 0x3F) << kPsAlphaArg1Shift;
    ps |= static_cast<std::uint64_t>(t[D3DTSS_ALPHAARG2] & 0x3F) << kPsAlphaArg2Shift;
    // 0 is no texture, 1 a flat one and 2 a cube, since a cube needs another sampler type in the
    // shader.
    const std::uint64_t texture = m_stores[0] ? (m_stores[0]->IsCube() ? 2 : 1) : 0;
    ps |= texture << kPsTextureShift;
    // The comparison enters the key only while the test is on, so changing it with the test off
    // asks for no other program. The reference value is not part of the key.
    if (m_rs[D3DRS_ALPHATESTENABLE]) {
        ps |= kPsAlphaTest;
        ps |= static_cast<std::uint64_t>(m_rs[D3DRS_ALPHAFUNC] & 0xF) << kPsAlphaFuncShift;
    }
    if (m_rs[D3DRS_SPECULARENABLE]) ps |= kPsSpecularAdd;
    if (flat) ps |= kPsFlat;
    m_vsKey = vs;
    m_psKey = ps;
    // Kept for PrepareDraw, which compares it with the next draw's layout and also uses it to find
    // the vertex array.
    m_layoutKey = layout.FormatKey();
    m_fixedDirty = false;
}

// Brings GL to the device's state for one draw and leaves the vertex array bound with stream 0
// attached. False means there is no program to draw with, and the caller must not draw.
bool Device::PrepareDraw(const VertexLayout& layout, IndexBuffer* indices) {
    m_context->Ensure();
    GlState& gl = m_context->State();
    // The pair's second, left out of the drawing, is still attached: a draw that samples it goes through
    // target 0's own framebuffer.
    if (m_secondMasked && m_boundUnits) {
        const TextureStore* second = m_pair.second->Store();
        // Each step clears the lowest set bit, so units 0b101 visits 0 and then 2. A second target
        // without a store ends the loop at once.
        for (std::uint32_t units = m_boundUnits; units && second; units &= units - 1)
            if (m_stores[__builtin_ctz(units)] == second) {
                // This must come before the framebuffer bind and ApplyRaster below, as it changes
                // both m_targetFbo and m_secondMasked.
                BindTargetAlone();
                break;
            }
    }
    gl.DrawFramebuffer(m_targetFbo);
    gl.Viewport(static_cast<GLint>(m_viewport.X), static_cast<GLint>(m_viewport.Y),
                static_cast<GLsizei>(m_viewport.Width), static_cast<GLsizei>(m_viewport.Height), m_viewport.MinZ,
                m_viewport.MaxZ);
    if (m_rasterDirty) ApplyRaster();
    for (std::uint32_t units = m_boundUnits; units; units &= units - 1) {
        const int unit = __builtin_ctz(units);
        TextureStore* store = m_stores[unit];
        // Pending texel changes go up before the bind, so the draw samples the current contents.
        store->UploadIfDirty();
        gl.Texture(static_cast<int>(unit), store->Name());
    }
    // The mask leaves out empty units, whose waiting bits would otherwise cause a useless pass on
    // every draw.
    if (m_samplerDirty & m_boundUnits) ApplySamplers();

    if (m_fixedDirty || layout.FormatKey() != m_layoutKey) UpdateFixedKeys(layout);
    GLuint program = 0;
    if (m_pass) {
        // The flat bit is cleared, so a pass is asked for the same program under flat and smooth
        // shading.
        std::uint64_t vs = (m_vsKey | kVsAllOutputs) & ~kVsFlat;
        program = m_pass->Program(vs, layout);
    } else {
        program = FixedProgram(m_vsKey, m_psKey);
    }
    if (!program) return false;
    gl.Program(program);
    m_uniforms.Upload(program, {m_world, m_view, m_projection, m_material, m_lights, m_rs, m_matrixVersion,
                                m_paramVersion});
    // Comes after the fixed-function upload, so a value the pass sets on the same uniform wins.
    if (m_pass) m_pass->BeforeDraw(program);

    // m_layoutKey matches this layout only once the key check above has run.
    const GLuint vao = m_context->VertexArrayFor(layout, m_layoutKey);
    gl.VertexArray(vao);
    // Attached anew for every draw, which also undoes the shifted offset that Draw leaves behind
    // when it has no base-vertex call. With no stream the buffer is 0, and DrawPrimitiveUP
    // attaches its own afterwards.
    gl.VertexBuffer(vao, m_stream ? m_stream->Name() : 0, static_cast<GLintptr>(m_streamOffset),
                    static_cast<GLsizei>(m_streamStride));
    if (indices) gl.ElementBuffer(vao, indices->Name());
    return true;
}

// Common path of DrawPrimitive and DrawIndexedPrimitive. After PrepareDraw it offers the draw to
// DrawInFlatOrder, and issues the plain GL call only if that declines.
HRESULT Device::Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, UINT startVertex, IndexBuffer* indices,
                     INT baseVertex, UINT startIndex) {
    const GlPrimitive prim = GlPrimitiveOf(type, primitiveCount);
    if (!prim.mode || primitiveCount == 0) return D3DERR_INVALIDCALL;
    const VertexLayout* layout = CurrentLayout();
    if (!m_stream || !layout->Has(kAttrPosition) || layout->transformed) return D3DERR_INVALIDCALL;
    if (!PrepareDraw(*layout, indices)) return D3DERR_INVALIDCALL;
    const std::vector<std::uint8_t>& vertices = m_stream->Shadow();
    // An offset beyond the buffer is cut to its end: 500 in a 400-byte buffer leaves 0 bytes to
    // read, not a negative count.
    const std::size_t start = std::min<std::size_t>(m_streamOffset, vertices.size());
    if (indices) {
        const bool wide = indices->Format() == D3DFMT_INDEX32;
        const std::size_t at = static_cast<std::size_t>(startIndex) * (wide ? 4 : 2);
        // The reordering reads indices from the CPU copy, so the whole range must lie inside it:
        // 12 short indices from index 6 start at byte 12 and need 36 bytes. A longer range goes to
        // the plain draw.
        if (at + static_cast<std::size_t>(prim.vertices) * (wide ? 4 : 2) <= indices->Shadow().size() &&
            DrawInFlatOrder(type, primitiveCount, DrawSequence{indices->Shadow().data() + at, wide, baseVertex},
                            vertices.data() + start, vertices.size() - start, m_streamStride, *layout)) {
            m_throttle.Drawn(static_cast<std::uint64_t>(prim.vertices));
            return D3D_OK;
        }
    } else if (DrawInFlatOrder(type, primitiveCount, DrawSequence{nullptr, false, static_cast<INT>(startVertex)},
                               vertices.data() + start, vertices.size() - start, m_streamStride, *layout)) {
        m_throttle.Drawn(static_cast<std::uint64_t>(prim.vertices));
        return D3D_OK;
    }
    if (indices) {
        const bool wide = indices->Format() == D3DFMT_INDEX32;
        const std::uintptr_t offset = static_cast<std::uintptr_t>(startIndex) * (wide ? 4 : 2);
        const GLenum type = wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        // In the fallback, base vertex 100 with stride 32 moves the stream 3200 bytes on, so index
        // 0 reads vertex 100.
        if (Caps().baseVertex) {
            glDrawElementsBaseVertex(prim.mode, prim.vertices, type, reinterpret_cast<const void*>(offset), baseVertex);
        } else {
            // Without base-vertex draws the stream starts baseVertex vertices later instead.
            if (baseVertex != 0)
                m_context->State().VertexBuffer(m_context->State().CurrentVertexArray(), m_stream->Name(),
                                                static_cast<GLintptr>(m_streamOffset) +
                                                    static_cast<GLintptr>(baseVertex) * m_streamStride,
                                                static_cast<GLsizei>(m_streamStride));
            glDrawElements(prim.mode, prim.vertices, type, reinterpret_cast<const void*>(offset));
        }
    } else {
        glDrawArrays(prim.mode, static_cast<GLint>(startVertex), prim.vertices);
    }
    m_throttle.Drawn(static_cast<std::uint64_t>(prim.vertices));
    return D3D_OK;
}

// Needs a successful PrepareDraw first, as it draws with the bound program and vertex array. On
// false nothing has been drawn or rebound, and the caller must draw.
bool Device::DrawInFlatOrder(D3DPRIMITIVETYPE type, UINT primitiveCount, const DrawSequence& sequence,
                             const std::uint8_t* vertices, std::size_t bytes, UINT stride, const VertexLayout& layout) {
    // Effect passes and GL's own first-vertex convention need no help; unlit draws without colour inputs
    // have one colour throughout.
    if (Caps().provokingVertex || m_pass || m_rs[D3DRS_SHADEMODE] != D3DSHADE_FLAT) return false;
    const bool lit = m_rs[D3DRS_LIGHTING] && layout.Has(kAttrNormal);
    if (!lit && !layout.Has(kAttrColor0) && !layout.Has(kAttrColor1)) return false;
    if (!FirstVertexLast(type, primitiveCount, sequence, m_flatOrder)) return false;
    // The colours are compared only for unlit draws; lit ones can differ by normal even where the
    // vertex colours are equal.
    if (!lit && !ColoursVary(vertices, bytes, stride, layout, m_flatOrder)) return false;
    if (!m_flatIndices) m_flatIndices = NewElementBuffer();
    GlState& gl = m_context->State();
    gl.ElementBuffer(gl.CurrentVertexArray(), m_flatIndices);
    BufferData(m_flatIndices, static_cast<GLsizeiptr>(m_flatOrder.size() * sizeof(GLuint)), m_flatOrder.data(),
               GL_STREAM_DRAW);
    // No base or start vertex is passed here, so the entries of m_flatOrder must already include
    // the one from the sequence.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m_flatOrder.size()), GL_UNSIGNED_INT, nullptr);
    return true;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    const GlOperation op("DrawPrimitive");
    return Draw(type, primitiveCount, startVertex, nullptr, 0, 0);
}

// The unnamed arguments, the lowest vertex and the vertex count, are ignored: the GL calls used
// take no such range.
HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT, UINT, UINT startIndex,
                                     UINT primitiveCount) {
    const GlOperation op("DrawIndexedPrimitive");
    if (!m_indices) return D3DERR_INVALIDCALL;
    return Draw(type, primitiveCount, 0, m_indices, baseVertexIndex, startIndex);
}

// Copies the caller's vertices into m_upBuffer, which is kept between calls and replaced only when
// too small, then draws from it without an index buffer.
HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) {
    const GlOperation op("DrawPrimitiveUP");
    const GlPrimitive prim = GlPrimitiveOf(type, primitiveCount);
    if (!vertices || !prim.mode || stride == 0) return D3DERR_INVALIDCALL;
    m_context->Ensure();
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(prim.vertices) * stride;
    if (!m_upBuffer || bytes > m_upSize) {
        if (m_upBuffer) {
            glDeleteBuffers(1, &m_upBuffer);
            // glDeleteBuffers leaves the variable unchanged, so the old name can still be passed
            // on. The context has to forget it, because GL may give the same name to a new buffer.
            m_context->BufferDeleted(m_upBuffer);
        }
        // At least 64 KiB, so small draws seldom cause a new buffer: 6 vertices of 24 bytes need
        // 144 but get 65536.
        m_upSize = std::max<GLsizeiptr>(bytes, 64 * 1024);
        m_upBuffer = NewBuffer();
        BufferData(m_upBuffer, m_upSize, nullptr, GL_STREAM_DRAW);
    } else {
        // The old contents are given up, so the write below need not wait for earlier draws still
        // reading them.
        InvalidateBuffer(m_upBuffer, m_upSize, GL_STREAM_DRAW);
    }
    BufferSubData(m_upBuffer, 0, bytes, vertices);
    // The user buffer replaces stream 0 for this draw; afterwards stream 0 is empty.
    SetStreamSource(0, nullptr, 0, 0);
    const VertexLayout* layout = CurrentLayout();
    if (!layout->Has(kAttrPosition) || layout->transformed || !PrepareDraw(*layout, nullptr)) return D3DERR_INVALIDCALL;
    // Must follow PrepareDraw, which has just attached buffer 0 for the emptied stream and brought
    // m_layoutKey up to date.
    m_context->State().VertexBuffer(m_context->VertexArrayFor(*layout, m_layoutKey), m_upBuffer, 0,
                                    static_cast<GLsizei>(stride));
    // The colours are read straight from the caller's memory, and the empty sequence stands for
    // vertices in order from 0, as in the plain draw below.
    if (!DrawInFlatOrder(type, primitiveCount, DrawSequence{}, static_cast<const std::uint8_t*>(vertices),
                         static_cast<std::size_t>(bytes), stride, *layout))
        glDrawArrays(prim.mode, 0, prim.vertices);
    m_throttle.Drawn(static_cast<std::uint64_t>(prim.vertices));
    return D3D_OK;
}

}  // namespace platform::gfx
