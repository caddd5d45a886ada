// The device's GL state cache forgets textures and framebuffers once they are deleted: GL has unbound
// them, and a driver may give their names to new objects, which must then really be bound.
#include <gtest/gtest.h>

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

}  // namespace
