// The read-back ring hands frames over in the order they were presented, with their own pixels (top row
// first, BGRX bytes), however far the ring has filled, and a frame a sink keeps stays as it was until let go:
// on the 4.5 context as made, and through the fallbacks of a path without BGRA reads, direct state access or
// blocking fence waits (an RGBA read swapped into a copy, a buffer mapped through a binding, fences polled).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "host/gfx/PixelReadRing.h"
#include "platform/GfxTestDevice.h"
#include "platform/gfx/GlCaps.h"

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

struct CapsCase {
    const char* name;
    bool fallbacks;
};
void PrintTo(const CapsCase& c, std::ostream* os) { *os << c.name; }

// The context's caps for the test's lifetime, with the ring's fallbacks switched on where asked. Made after
// the device, whose context sets the caps when it is made.
class CapsFor {
public:
    explicit CapsFor(const CapsCase& c) : m_saved(platform::gfx::Caps()) {
        platform::gfx::GlCaps caps = m_saved;
        if (c.fallbacks) caps.bgra = caps.dsa = caps.blockingWait = false;
        platform::gfx::SetCaps(caps);
    }
    ~CapsFor() { platform::gfx::SetCaps(m_saved); }
    CapsFor(const CapsFor&) = delete;
    CapsFor& operator=(const CapsFor&) = delete;

private:
    platform::gfx::GlCaps m_saved;
};

class PixelReadRingOn : public ::testing::TestWithParam<CapsCase> {};

struct Seen {
    int red;
    std::uint8_t topBlue, bottomBlue;
};

TEST_P(PixelReadRingOn, FramesComeOutInPresentationOrderWithTheirOwnPixels) {
    for (std::size_t depth : {1u, 3u, 8u}) {
        gfxtest::TestDevice t(64, 48);
        ASSERT_NE(t.dev, nullptr);
        const CapsFor caps(GetParam());
        host::gfx::PixelReadRing ring(depth);
        std::vector<Seen> seen;
        auto sink = [&](const host::gfx::FramePixels& f) {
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
            // The oldest frame goes out as soon as the newest fills the ring: a ring of one reads at once.
            EXPECT_EQ(ring.Pending(), std::min<std::size_t>(depth - 1, static_cast<std::size_t>(i) + 1));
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

TEST_P(PixelReadRingOn, AKeptFrameKeepsItsPixelsUntilLetGoAndTheRingWaitsForIt) {
    gfxtest::TestDevice t(64, 48);
    ASSERT_NE(t.dev, nullptr);
    const CapsFor caps(GetParam());
    host::gfx::PixelReadRing ring(2);
    std::shared_ptr<const void> keep;
    const std::uint8_t* kept = nullptr;
    std::vector<int> order;
    auto sink = [&](const host::gfx::FramePixels& f) {
        order.push_back(f.bytes[2] / 20);
        if (order.size() == 1) keep = f.keep, kept = f.bytes;   // frame 0 only
    };
    // Frame 0 is handed over when frame 1 is queued; frame 2 goes into frame 0's slot.
    for (int i = 0; i < 2; ++i) {
        Present(t.dev, i);
        ASSERT_TRUE(ring.Queue(t.dev, sink));
    }
    ASSERT_NE(kept, nullptr);
    std::atomic<bool> letGo{false};
    std::atomic<int> redSeen{-1};
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        redSeen = kept[2];   // still frame 0's, though frame 2 waits for the slot
        letGo = true;
        keep.reset();
    });
    Present(t.dev, 2);
    ASSERT_TRUE(ring.Queue(t.dev, sink));
    EXPECT_TRUE(letGo) << "frame 2 was read before frame 0 was let go";
    holder.join();
    EXPECT_EQ(redSeen, 0);
    ASSERT_TRUE(ring.Drain(sink));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

INSTANTIATE_TEST_SUITE_P(Reads, PixelReadRingOn,
                         ::testing::Values(CapsCase{"AsMade", false}, CapsCase{"ThroughTheFallbacks", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
