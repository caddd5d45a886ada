// The device's GL state cache forgets every kind of object it keeps once one is deleted: GL has unbound
// it, and a driver may give its name to a new object, which must then really be bound.
#include <gtest/gtest.h>

#include <cstdlib>

#include "GfxTestDevice.h"
#include "platform/gfx/GlContext.h"
#include "platform/gfx/Texture.h"

namespace {

using gfxtest::TestDevice;
using platform::gfx::GlContext;

TEST(GlState, ADeletedTextureOrFramebufferIsNoLongerTakenForBound) {
    TestDevice t;
    ASSERT_TRUE(t.dev);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(t.dev->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr),
              D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
    auto& state = GlContext::Get()->State();
    const GLuint name = platform::gfx::StoreOf(texture)->Name();
    const GLuint fbo = static_cast<platform::gfx::Surface*>(surface)->Framebuffer(0);
    state.Texture(3, name);
    state.DrawFramebuffer(fbo);
    ASSERT_EQ(state.CurrentTexture(3), name);
    ASSERT_EQ(state.CurrentDrawFramebuffer(), fbo);

    surface->Release();
    texture->Release();   // the last reference: texture and framebuffer are deleted
    EXPECT_EQ(state.CurrentTexture(3), 0u);
    EXPECT_EQ(state.CurrentDrawFramebuffer(), 0u);
    GLint bound = -1;
    glGetIntegeri_v(GL_TEXTURE_BINDING_2D, 3, &bound);
    EXPECT_EQ(bound, 0) << "what GL holds, as the cache now says";
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
}

// Mesa hands freed names out again when asked to before the context is made (force_gl_names_reuse: for
// samplers, not vertex arrays); the whole suite runs that way.
const bool kNamesReused = setenv("force_gl_names_reuse", "true", 0) == 0;

// A vertex array and a sampler deleted while bound, through the context's hooks: the cache says what GL
// now holds (nothing), and the next objects made, which may carry the freed names, are bound for real.
TEST(GlState, ANewVertexArrayOrSamplerInADeletedOnesPlaceIsBoundForReal) {
    ASSERT_TRUE(kNamesReused);
    TestDevice t;
    ASSERT_TRUE(t.dev);
    GlContext* context = GlContext::Get();
    auto& state = context->State();
    GLuint buffer = 0;
    glCreateBuffers(1, &buffer);
    glNamedBufferStorage(buffer, 64, nullptr, 0);
    GLint bound = -1;

    GLuint vao = 0;
    glCreateVertexArrays(1, &vao);
    state.VertexArray(vao);
    state.VertexBuffer(vao, buffer, 0, 16);
    glDeleteVertexArrays(1, &vao);
    context->VertexArrayDeleted(vao);
    EXPECT_EQ(state.CurrentVertexArray(), 0u) << "GL has bound array 0 in its place";
    GLuint nextVao = 0;
    glCreateVertexArrays(1, &nextVao);
    state.VertexArray(nextVao);
    state.VertexBuffer(nextVao, buffer, 0, 16);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(nextVao));
    glGetVertexArrayIndexediv(nextVao, 0, GL_VERTEX_BINDING_BUFFER, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(buffer)) << "the new array's binding 0, set for real";

    GLuint sampler = 0;
    glCreateSamplers(1, &sampler);
    state.Sampler(2, sampler);
    glDeleteSamplers(1, &sampler);
    context->SamplerDeleted(sampler);
    EXPECT_EQ(state.CurrentSampler(2), 0u) << "GL has unbound it";
    GLuint nextSampler = 0;
    glCreateSamplers(1, &nextSampler);
    ASSERT_EQ(nextSampler, sampler) << "the driver gives the freed name out again";
    state.Sampler(2, nextSampler);
    glActiveTexture(GL_TEXTURE2);
    glGetIntegerv(GL_SAMPLER_BINDING, &bound);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(bound, static_cast<GLint>(nextSampler)) << "the new sampler of that name, bound for real";

    state.VertexArray(0);
    state.Sampler(2, 0);
    glDeleteVertexArrays(1, &nextVao);
    context->VertexArrayDeleted(nextVao);
    glDeleteSamplers(1, &nextSampler);
    context->SamplerDeleted(nextSampler);
    glDeleteBuffers(1, &buffer);
    context->BufferDeleted(buffer);
}

}  // namespace
