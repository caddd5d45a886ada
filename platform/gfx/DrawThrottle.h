// Bounds the work a software driver queues: llvmpipe keeps every draw's data until its threads have
// rasterised it, and scenes of many drawn meshes queued hundreds of megabytes. After every so many
// vertices a fence goes in, and the device waits for the one before it, so the driver still has a
// batch in hand. A fence also ends llvmpipe's scene: its threads meet at a barrier and the target's
// later draws start a scene of their own, a cost of its own. So the bound is loose: the lighter scenes
// (about 20,000 vertices a frame) fence every other frame rather than twice a frame, the busiest
// (150,000) four times a frame rather than fifteen, for some 6 MB more at the peak.
#pragma once
#include <epoxy/gl.h>

#include <cstdint>

namespace platform::gfx {

class DrawThrottle {
public:
    static constexpr std::uint64_t kVerticesPerFence = 40000;

    DrawThrottle() = default;
    ~DrawThrottle();
    DrawThrottle(const DrawThrottle&) = delete;
    DrawThrottle& operator=(const DrawThrottle&) = delete;

    void Drawn(std::uint64_t vertices);

private:
    std::uint64_t m_unfenced = 0;    // vertices drawn since the last fence
    GLsync m_previous = nullptr;     // the fence before the last one; waited for at the next
};

}  // namespace platform::gfx
