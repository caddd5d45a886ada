/*
 * Stands between the device and GL as a write-through cache: a setter compares the request with
 * the value last sent, calls GL on a difference and records the new value. Start values such as -1
 * and kUnknown stand for a state not known, so the first request gets through. Vertex arrays and
 * textures take one of two routes, chosen by Caps().dsa: objects are edited by name, or bound
 * first and then edited, which also moves the cached bindings. The bound route depends on
 * TextureMade and VertexArrayMade having been called for a name before it is used here.
 */
#include "platform/gfx/GlState.h"

#include "platform/gfx/GlCaps.h"

namespace platform::gfx {

void GlState::Invalidate() {
    // What was made is still made: the names' targets and arrays' attributes outlive a lost cache.
    std::unordered_map<GLuint, GLenum> targets = std::move(m_targets);
    std::unordered_map<GLuint, AttributeList> attributes;
    for (auto& [vao, a] : m_arrays)
        if (!a.attributes.empty()) attributes[vao] = std::move(a.attributes);
    *this = GlState();
    m_targets = std::move(targets);
    for (auto& [vao, a] : attributes) m_arrays[vao].attributes = std::move(a);
    // These arrays are born zero, which reads as "nothing bound"; kUnknown lets the next request
    // for each unit past the early return.
    m_textures.fill(kUnknown);
    m_samplers.fill(kUnknown);
}

void GlState::Blend(bool enable, GLenum src, GLenum dst, GLenum op) {
    if (m_blend != static_cast<int>(enable)) {
        enable ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        m_blend = enable;
    }
    // Factors and equation have no effect while blending is off, so they are neither sent nor
    // recorded; the cache still matches GL when blending returns.
    if (!enable) return;
    if (m_src != src || m_dst != dst) {
        glBlendFunc(src, dst);
        m_src = src;
        m_dst = dst;
    }
    if (m_op != op) {
        glBlendEquation(op);
        m_op = op;
    }
}

void GlState::Depth(bool test, GLenum func, bool write) {
    if (m_depthTest != static_cast<int>(test)) {
        test ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        m_depthTest = test;
    }
    if (test && m_depthFunc != func) {
        glDepthFunc(func);
        m_depthFunc = func;
    }
    // Sent even with the test off, because the mask also governs depth clears.
    if (m_depthWrite != static_cast<int>(write)) {
        glDepthMask(write ? GL_TRUE : GL_FALSE);
        m_depthWrite = write;
    }
}

void GlState::Cull(bool enable, GLenum frontFace) {
    // The vertex stage's y flip, where there is no clip control, mirrors every winding.
    if (!Caps().clipControl) frontFace = frontFace == GL_CW ? GL_CCW : GL_CW;
    if (m_cull != static_cast<int>(enable)) {
        enable ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
        m_cull = enable;
    }
    // The cache holds the winding after the flip: without clip control a request for GL_CW is
    // stored, and compared, as GL_CCW.
    if (enable && m_frontFace != frontFace) {
        glFrontFace(frontFace);
        m_frontFace = frontFace;
    }
}

void GlState::ColorMask(std::uint8_t rgba, bool secondOff) {
    // The fifth bit makes the second buffer's state part of the key: 0x0F with secondOff becomes
    // 0x1F, so a change of that flag alone is sent.
    const int mask = rgba | (secondOff ? 0x10 : 0);
    if (m_colorMask == mask) return;
    // This sets all draw buffers, so it must come before the indexed call, which it would
    // overwrite. It is also what turns buffer 1 on again once secondOff is dropped.
    glColorMask(rgba & 1, (rgba >> 1) & 1, (rgba >> 2) & 1, (rgba >> 3) & 1);
    if (secondOff) glColorMaski(1, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    m_colorMask = mask;
}

void GlState::Viewport(GLint x, GLint y, GLsizei w, GLsizei h, float minZ, float maxZ) {
    if (m_vp[0] != x || m_vp[1] != y || m_vp[2] != w || m_vp[3] != h) {
        glViewport(x, y, w, h);
        m_vp[0] = x, m_vp[1] = y, m_vp[2] = w, m_vp[3] = h;
    }
    if (m_range[0] != minZ || m_range[1] != maxZ) {
        glDepthRangef(minZ, maxZ);
        m_range[0] = minZ, m_range[1] = maxZ;
    }
}

void GlState::Scissor(bool enable, GLint x, GLint y, GLsizei w, GLsizei h) {
    if (m_scissor != static_cast<int>(enable)) {
        enable ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
        m_scissor = enable;
    }
    // The rectangle is kept while the test is off, so enabling it again with the same one costs no
    // glScissor.
    if (enable && (m_sc[0] != x || m_sc[1] != y || m_sc[2] != w || m_sc[3] != h)) {
        glScissor(x, y, w, h);
        m_sc[0] = x, m_sc[1] = y, m_sc[2] = w, m_sc[3] = h;
    }
}

void GlState::DrawFramebuffer(GLuint fbo) {
    if (m_drawFbo == fbo) return;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    m_drawFbo = fbo;
}

void GlState::Program(GLuint program) {
    if (m_program == program) return;
    glUseProgram(program);
    m_program = program;
}

void GlState::VertexArray(GLuint vao) {
    if (m_vao == vao) return;
    glBindVertexArray(vao);
    m_vao = vao;
}

void GlState::VertexBuffer(GLuint vao, GLuint buffer, GLintptr offset, GLsizei stride) {
    ArrayBindings& a = m_arrays[vao];
    if (a.buffer == buffer && a.offset == offset && a.stride == stride) return;
    if (Caps().dsa) {
        glVertexArrayVertexBuffer(vao, 0, buffer, offset, stride);
    } else if (buffer != 0) {   // attributes point into a buffer: with none bound, a pointer is a GL error
        // glVertexAttribPointer stores the buffer bound to GL_ARRAY_BUFFER into the bound array,
        // so both binds must precede the loop. Each pointer is the sum of two offsets: a buffer
        // offset of 64 and an attribute offset of 12 give 76.
        VertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        for (const VertexAttribute& v : a.attributes) {
            const bool bgra = v.size == GL_BGRA;   // read as stored; the vertex stage swaps red and blue
            const GLint size = bgra && !Caps().bgra ? 4 : v.size;
            glVertexAttribPointer(v.location, size, v.type, v.normalized ? GL_TRUE : GL_FALSE, stride,
                                  reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset) + v.offset));
        }
    }
    a.buffer = buffer, a.offset = offset, a.stride = stride;
}

void GlState::ElementBuffer(GLuint vao, GLuint buffer) {
    ArrayBindings& a = m_arrays[vao];
    if (a.elements == buffer) return;
    if (Caps().dsa) {
        glVertexArrayElementBuffer(vao, buffer);
    } else {
        // The element binding belongs to the bound array; without this the buffer would land in
        // whichever array was current.
        VertexArray(vao);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    }
    a.elements = buffer;
}

void GlState::TypeAsElements(GLuint buffer) {
    // Bound without a comparison, since the bind itself is what counts. With the current array
    // unknown there is no entry to record it under.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    if (m_vao != kUnknown) m_arrays[m_vao].elements = buffer;
}

void GlState::Texture(int unit, GLuint texture) {
    if (m_textures[unit] == texture) return;
    if (Caps().dsa) {
        glBindTextureUnit(unit, texture);
    } else {
        if (m_activeUnit != unit) glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        m_activeUnit = unit;
        // Name 0, or one never reported through TextureMade, yields target 0: the unit's old
        // texture is unbound and nothing takes its place.
        const auto it = texture ? m_targets.find(texture) : m_targets.end();
        const GLenum target = it != m_targets.end() ? it->second : 0;
        // One texture per unit, as glBindTextureUnit leaves it: the other target's is unbound.
        if (m_unitTargets[unit] && m_unitTargets[unit] != target) glBindTexture(m_unitTargets[unit], 0);
        if (target) glBindTexture(target, texture);
        m_unitTargets[unit] = target;
    }
    m_textures[unit] = texture;
}

GLenum GlState::BindForEdit(GLuint texture) {
    constexpr int kEditUnit = kUnits - 1;
    Texture(kEditUnit, texture);
    // Texture() returns early when the texture is already on the unit, without making the unit
    // active, so that is checked again here.
    if (m_activeUnit != kEditUnit) glActiveTexture(GL_TEXTURE0 + kEditUnit);
    m_activeUnit = kEditUnit;
    return m_unitTargets[kEditUnit];
}

void GlState::TextureDeleted(GLuint texture) {
    for (std::size_t unit = 0; unit < m_textures.size(); ++unit)
        if (m_textures[unit] == texture) {
            m_textures[unit] = 0;
            m_unitTargets[unit] = 0;
        }
    // The name may come back for a texture of another target.
    m_targets.erase(texture);
}

void GlState::FramebufferDeleted(GLuint fbo) {
    if (m_drawFbo == fbo) m_drawFbo = 0;
}

void GlState::BufferDeleted(GLuint buffer) {
    // GL unbinds it from the bound vertex array only; the others keep the old storage. Either way the
    // next buffer of that name must be bound again.
    for (auto& [vao, a] : m_arrays) {
        if (a.buffer == buffer) a.buffer = kUnknown;
        if (a.elements == buffer) a.elements = kUnknown;
    }
}

void GlState::ProgramDeleted(GLuint program) {
    // GL keeps a deleted program in use until another replaces it, so neither 0 nor the old name
    // would be right here.
    if (m_program == program) m_program = kUnknown;
}

void GlState::VertexArrayDeleted(GLuint vao) {
    // GL binds array 0 in its place; a new array of that name starts with nothing bound.
    if (m_vao == vao) m_vao = 0;
    // The recorded attributes go too; a new array of this name has to report its own through
    // VertexArrayMade.
    m_arrays.erase(vao);
}

void GlState::SamplerDeleted(GLuint sampler) {
    for (GLuint& bound : m_samplers)
        if (bound == sampler) bound = 0;
}

void GlState::Sampler(int unit, GLuint sampler) {
    if (m_samplers[unit] == sampler) return;
    glBindSampler(unit, sampler);
    m_samplers[unit] = sampler;
}

void GlState::FlatFirstVertex(bool first) {
    // Without the capability nothing is recorded either, so the cache claims no state that GL was
    // not given.
    if (m_provoking == static_cast<int>(first) || !Caps().provokingVertex) return;
    glProvokingVertex(first ? GL_FIRST_VERTEX_CONVENTION : GL_LAST_VERTEX_CONVENTION);
    m_provoking = first;
}

void GlState::Wireframe(bool on) {
    if (m_wire == static_cast<int>(on) || !Caps().polygonMode) return;
    // A core profile accepts no other face argument than GL_FRONT_AND_BACK.
    glPolygonMode(GL_FRONT_AND_BACK, on ? GL_LINE : GL_FILL);
    m_wire = on;
}

}  // namespace platform::gfx
