// Reads presented frames back without making the renderer wait: each frame's back buffer is copied into
// one of a ring of pixel-buffer objects, and is mapped only when the ring comes round to it again, by
// which time the copy is long done. Frames come out in the order they went in.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/gfx/D3D9.h"

namespace platform::gfx {

// One frame's pixels: BGRX bytes (the X byte undefined), row 0 at the top.
struct FramePixels {
    const std::uint8_t* bytes;
    UINT width, height;
    std::size_t stride;   // bytes per row
};

class PixelReadRing {
public:
    using Sink = std::function<void(const FramePixels&)>;

    explicit PixelReadRing(std::size_t depth = 3);
    ~PixelReadRing();
    PixelReadRing(const PixelReadRing&) = delete;
    PixelReadRing& operator=(const PixelReadRing&) = delete;

    // Starts copying what the device's last Present showed. With the ring full, the oldest frame is first
    // handed to `sink`. False when nothing could be read (no device or GL error).
    bool Queue(IDirect3DDevice9* device, const Sink& sink);
    // Hands every frame still in the ring to `sink`, oldest first. Needs only the GL context, not the device.
    bool Drain(const Sink& sink);
    std::size_t Pending() const;

private:
    struct Slots;
    std::unique_ptr<Slots> m_slots;
};

}  // namespace platform::gfx
