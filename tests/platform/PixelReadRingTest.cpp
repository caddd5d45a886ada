// The read-back ring hands frames over in the order they were presented, with their own pixels (top row
// first, BGRX bytes), however far the ring has filled.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GfxTestDevice.h"
#include "platform/gfx/PixelReadRing.h"

namespace {

D3DCOLOR Xrgb(int r, int g, int b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

// Frame i: red i * 20, green 100, the top half blue 200 and the bottom half blue 0.
void Present(IDirect3DDevice9* dev, int i) {
    dev->BeginScene();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, Xrgb(i * 20, 100, 0), 1.0f, 0);
    D3DRECT top{0, 0, 64, 24};
    dev->Clear(1, &top, D3DCLEAR_TARGET, Xrgb(i * 20, 100, 200), 1.0f, 0);
    dev->EndScene();
    dev->Present(nullptr, nullptr, nullptr, nullptr);
}

struct Seen {
    int red;
    std::uint8_t topBlue, bottomBlue;
};

TEST(PixelReadRing, FramesComeOutInPresentationOrderWithTheirOwnPixels) {
    for (std::size_t depth : {1u, 3u, 8u}) {
        gfxtest::TestDevice t(64, 48);
        ASSERT_NE(t.dev, nullptr);
        platform::gfx::PixelReadRing ring(depth);
        std::vector<Seen> seen;
        auto sink = [&](const platform::gfx::FramePixels& f) {
            ASSERT_EQ(f.width, 64u);
            ASSERT_EQ(f.height, 48u);
            const std::uint8_t* top = f.bytes;                         // B, G, R, X
            const std::uint8_t* bottom = f.bytes + 47 * f.stride;
            EXPECT_EQ(top[1], 100);
            seen.push_back({top[2], top[0], bottom[0]});
        };
        for (int i = 0; i < 6; ++i) {
            Present(t.dev, i);
            ASSERT_TRUE(ring.Queue(t.dev, sink));
            EXPECT_EQ(ring.Pending(), std::min<std::size_t>(depth, static_cast<std::size_t>(i) + 1));
        }
        ASSERT_TRUE(ring.Drain(sink));
        EXPECT_EQ(ring.Pending(), 0u);
        ASSERT_EQ(seen.size(), 6u) << "depth " << depth;
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(seen[i].red, i * 20) << "frame " << i << ", depth " << depth;
            EXPECT_EQ(seen[i].topBlue, 200) << "row 0 is the top";
            EXPECT_EQ(seen[i].bottomBlue, 0);
        }
    }
}

}  // namespace
