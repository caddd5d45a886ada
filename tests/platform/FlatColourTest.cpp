// Flat shading takes each triangle's colour from the vertex Direct3D takes it from (a triangle's first, a fan
// triangle's second), for lists, strips, fans and indexed draws with a base vertex: on the context as made
// (GL's first-vertex convention), and on a context that can only take the last vertex, as OpenGL ES without
// GL_EXT_provoking_vertex does, through the device's reordered index lists. The triangles are clockwise, as
// Direct3D's default culling keeps them, so a reordering that broke the winding would leave them out.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstring>
#include <vector>

#include "platform/GfxTestDevice.h"
#include "platform/gfx/GlCaps.h"
#include "platform/gfx/GlContext.h"

namespace {

using gfxtest::Vertex;

constexpr D3DCOLOR kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;
constexpr D3DCOLOR kClear = 0xFF202020;

// Corners of the 64x48 target in clip coordinates.
Vertex At(float x, float y, D3DCOLOR c) { return {x, y, 0.5f, c, 0, 0}; }
const Vertex kTopLeft = At(-1, 1, 0), kTopRight = At(1, 1, 0), kBottomLeft = At(-1, -1, 0), kBottomRight = At(1, -1, 0);
Vertex Coloured(Vertex v, D3DCOLOR c) {
    v.diffuse = c;
    return v;
}

struct Probe {
    UINT x, y;
    D3DCOLOR expected;
};

struct FlatCase {
    const char* name;
    D3DPRIMITIVETYPE type;
    UINT primitives;
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices;   // empty: drawn without indices
    INT baseVertex;
    std::vector<Probe> probes;
};

const FlatCase kCases[] = {
    {"List", D3DPT_TRIANGLELIST, 1,
     {Coloured(kTopLeft, kRed), Coloured(kTopRight, kGreen), Coloured(kBottomLeft, kBlue)}, {}, 0, {{8, 8, kRed}}},
    {"Strip", D3DPT_TRIANGLESTRIP, 2,
     {Coloured(kTopLeft, kRed), Coloured(kTopRight, kGreen), Coloured(kBottomLeft, kBlue),
      Coloured(kBottomRight, kWhite)},
     {}, 0, {{8, 8, kRed}, {56, 40, kGreen}}},
    {"Fan", D3DPT_TRIANGLEFAN, 2,
     {Coloured(kTopLeft, kRed), Coloured(kTopRight, kGreen), Coloured(kBottomRight, kBlue),
      Coloured(kBottomLeft, kWhite)},
     {}, 0, {{56, 8, kGreen}, {8, 40, kBlue}}},
    {"IndexedListWithABaseVertex", D3DPT_TRIANGLELIST, 2,
     {Coloured(kBottomRight, kWhite), Coloured(kTopLeft, kRed), Coloured(kTopRight, kGreen),
      Coloured(kBottomLeft, kBlue), Coloured(kBottomRight, kWhite)},
     {0, 1, 2, 2, 1, 3}, 1, {{8, 8, kRed}, {56, 40, kBlue}}},
};

struct ModeCase {
    const char* name;
    bool lastVertexOnly;
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

// A context that takes flat colours from the last vertex alone, for the test's lifetime: the caps say there
// is no provoking-vertex control and GL is left at the last-vertex convention, which is all ES has.
class LastVertexOnly {
public:
    explicit LastVertexOnly(bool on) : m_on(on), m_saved(platform::gfx::Caps()) {
        if (!m_on) return;
        platform::gfx::GlCaps caps = m_saved;
        caps.provokingVertex = false;
        platform::gfx::SetCaps(caps);
        glProvokingVertex(GL_LAST_VERTEX_CONVENTION);
    }
    ~LastVertexOnly() {
        if (!m_on) return;
        platform::gfx::SetCaps(m_saved);
        platform::gfx::GlContext::Get()->State().Invalidate();   // the cache learns GL's convention anew
    }
    LastVertexOnly(const LastVertexOnly&) = delete;
    LastVertexOnly& operator=(const LastVertexOnly&) = delete;

private:
    bool m_on;
    platform::gfx::GlCaps m_saved;
};

class FlatColour : public ::testing::TestWithParam<ModeCase> {};

TEST_P(FlatColour, EachTriangleTakesTheColourOfDirect3DsFlatVertex) {
    for (const FlatCase& c : kCases) {
        gfxtest::TestDevice t(64, 48);
        ASSERT_NE(t.dev, nullptr);
        const LastVertexOnly last(GetParam().lastVertexOnly);
        t.dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
        t.dev->BeginScene();
        t.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        IDirect3DVertexBuffer9* vb = nullptr;
        IDirect3DIndexBuffer9* ib = nullptr;
        if (c.indices.empty()) {
            ASSERT_EQ(t.dev->DrawPrimitiveUP(c.type, c.primitives, c.vertices.data(), sizeof(Vertex)), D3D_OK) << c.name;
        } else {
            const UINT vbytes = static_cast<UINT>(c.vertices.size() * sizeof(Vertex));
            const UINT ibytes = static_cast<UINT>(c.indices.size() * 2);
            ASSERT_EQ(t.dev->CreateVertexBuffer(vbytes, 0, gfxtest::kFvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
            ASSERT_EQ(t.dev->CreateIndexBuffer(ibytes, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
            void* data = nullptr;
            ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
            std::memcpy(data, c.vertices.data(), vbytes);
            vb->Unlock();
            ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
            std::memcpy(data, c.indices.data(), ibytes);
            ib->Unlock();
            t.dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
            t.dev->SetIndices(ib);
            ASSERT_EQ(t.dev->DrawIndexedPrimitive(c.type, c.baseVertex, 0, static_cast<UINT>(c.vertices.size()), 0,
                                                  c.primitives),
                      D3D_OK)
                << c.name;
        }
        t.dev->EndScene();
        t.dev->Present(nullptr, nullptr, nullptr, nullptr);
        const host::gfx::Image frame = t.Frame();
        for (const Probe& p : c.probes)
            EXPECT_EQ(frame.At(p.x, p.y) | 0xFF000000u, p.expected)
                << c.name << " at " << p.x << "," << p.y << ": " << std::hex << frame.At(p.x, p.y);
        t.dev->SetStreamSource(0, nullptr, 0, 0);
        t.dev->SetIndices(nullptr);
        if (vb) vb->Release();
        if (ib) ib->Release();
    }
}

INSTANTIATE_TEST_SUITE_P(Contexts, FlatColour,
                         ::testing::Values(ModeCase{"AsMade", false}, ModeCase{"LastVertexOnly", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
