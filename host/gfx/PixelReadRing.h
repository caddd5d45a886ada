// Reads presented frames back without making the renderer wait: each frame's back buffer is copied into
// one of a ring of pixel-buffer objects, and is mapped and handed over once the next frame's copy has
// been queued, by which time it is long done. Frames come out in the order they went in. A sink may keep
// a frame's bytes past its call (to encode them on another thread without a copy): the slot stays mapped
// until the sink lets go, and the ring waits for that before it reads into the slot again. Where the path
// reads no BGRA, the slot is read as RGBA and handed over as a BGRX copy, which the ring keeps the same way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/gfx/D3D9.h"

namespace host::gfx {

// One frame's pixels: BGRX bytes (the X byte undefined), row 0 at the top.
struct FramePixels {
    const std::uint8_t* bytes;
    UINT width, height;
    std::size_t stride;                 // bytes per row
    std::shared_ptr<const void> keep;   // copies of it, on any thread, keep `bytes` valid
};

class PixelReadRing {
public:
    using Sink = std::function<void(const FramePixels&)>;

    explicit PixelReadRing(std::size_t depth = 3);
    ~PixelReadRing();
    PixelReadRing(const PixelReadRing&) = delete;
    PixelReadRing& operator=(const PixelReadRing&) = delete;

    // Starts copying what the device's last Present showed, once a sink has let go of the slot's last
    // frame. With the ring full then, the oldest frame is handed to `sink`. A ring of one slot hands each
    // frame over at once. False when nothing could be read (no device, GL error, a frame kept too long).
    bool Queue(IDirect3DDevice9* device, const Sink& sink);
    // Hands every frame still in the ring to `sink`, oldest first, without waiting for kept ones: the ring
    // must outlive what its sinks keep. Needs only the GL context, not the device.
    bool Drain(const Sink& sink);
    std::size_t Pending() const;

private:
    struct Slots;
    std::unique_ptr<Slots> m_slots;
};

}  // namespace host::gfx
