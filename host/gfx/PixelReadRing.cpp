#include "host/gfx/PixelReadRing.h"

#include <epoxy/gl.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/gfx/GlCaps.h"
#include "platform/gfx/GlCompat.h"
#include "platform/gfx/GlContext.h"

namespace host::gfx {

using namespace platform::gfx;   // the device and its GL objects these services work on

namespace {
constexpr GLuint64 kWaitNs = 10'000'000'000ull;   // a copy not done after this is given up
constexpr auto kKeepLimit = std::chrono::seconds(10);   // a kept frame not let go after this is given up
}

struct PixelReadRing::Slots {
    struct Slot {
        GLuint buffer = 0;
        GLsizeiptr size = 0;
        GLsync fence = nullptr;
        UINT width = 0, height = 0;
        bool mapped = false;                // the buffer stays mapped while a sink keeps its bytes
        std::vector<std::uint8_t> swapped;  // the frame as BGRX, where GL read it as RGBA
        std::weak_ptr<const void> kept;
    };
    std::vector<Slot> ring;
    std::size_t next = 0;      // the slot the next frame goes into
    std::size_t pending = 0;   // filled slots, the oldest at next - pending

    Slot& Oldest() { return ring[(next + ring.size() - pending) % ring.size()]; }

    // Maps the oldest filled slot and hands it over; unmaps it unless the sink keeps it. An RGBA read is
    // handed over as a BGRX copy, the buffer let go at once.
    bool Take(const Sink& sink) {
        Slot& s = Oldest();
        --pending;
        const bool signalled = WaitFence(s.fence, kWaitNs);
        glDeleteSync(s.fence);
        s.fence = nullptr;
        if (!signalled) return false;
        const auto* bytes = static_cast<const std::uint8_t*>(MapBufferForRead(s.buffer, s.size));
        if (!bytes) return false;
        s.mapped = true;
        if (!Caps().bgra) {
            s.swapped.assign(bytes, bytes + s.size);
            SwapRedBlue(s.swapped.data(), s.swapped.size() / 4);
            if (!Unmap(s)) return false;
            bytes = s.swapped.data();
        }
        auto keep = std::make_shared<int>(0);
        s.kept = keep;
        sink(FramePixels{bytes, s.width, s.height, static_cast<std::size_t>(s.width) * 4, std::move(keep)});
        return s.kept.expired() && s.mapped ? Unmap(s) : true;
    }

    // Waits until no sink keeps the slot's frame, then unmaps it.
    static bool Release(Slot& s) {
        const auto giveUp = std::chrono::steady_clock::now() + kKeepLimit;
        while (!s.kept.expired()) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return !s.mapped || Unmap(s);
    }

    static bool Unmap(Slot& s) {
        s.mapped = false;
        return UnmapBuffer(s.buffer);
    }
};

PixelReadRing::PixelReadRing(std::size_t depth) : m_slots(std::make_unique<Slots>()) {
    m_slots->ring.resize(depth < 1 ? 1 : depth);
}

PixelReadRing::~PixelReadRing() {
    for (Slots::Slot& s : m_slots->ring) {
        GLuint buffer = s.buffer;
        GLsync fence = s.fence;
        if (buffer || fence)
            DeleteGl([buffer, fence] {
                if (fence) glDeleteSync(fence);
                if (buffer) {
                    glDeleteBuffers(1, &buffer);
                    GlContext::Get()->BufferDeleted(buffer);
                }
            });
    }
}

std::size_t PixelReadRing::Pending() const { return m_slots->pending; }

bool PixelReadRing::Queue(IDirect3DDevice9* device, const Sink& sink) {
    if (!device) return false;
    auto* d = static_cast<Device*>(device);
    d->MakeCurrent();
    Slots& r = *m_slots;
    Slots::Slot& s = r.ring[r.next];
    if (!Slots::Release(s)) return false;
    s.width = d->BackBufferWidth();
    s.height = d->BackBufferHeight();
    const GLsizeiptr size = static_cast<GLsizeiptr>(s.width) * s.height * 4;
    if (!s.buffer) s.buffer = NewBuffer();
    if (s.size != size) {
        BufferData(s.buffer, size, nullptr, GL_STREAM_READ);
        s.size = size;
    }
    // Back-buffer rows are stored top row first (the context's origin is the upper left).
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    FramebufferReadBuffer(d->BackBufferFramebuffer(), GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d->BackBufferFramebuffer());
    glBindBuffer(GL_PIXEL_PACK_BUFFER, s.buffer);
    // BGRA where the path reads it, else RGBA (every GL reads that), swapped when taken.
    const bool bgra = Caps().bgra;
    glReadPixels(0, 0, static_cast<GLsizei>(s.width), static_cast<GLsizei>(s.height), bgra ? GL_BGRA : GL_RGBA,
                 bgra ? GL_UNSIGNED_INT_8_8_8_8_REV : GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    s.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();   // the copy starts now, not when the ring comes round
    if (glGetError() != GL_NO_ERROR || !s.fence) {
        if (s.fence) glDeleteSync(s.fence);
        s.fence = nullptr;
        return false;
    }
    r.next = (r.next + 1) % r.ring.size();
    ++r.pending;
    return r.pending < r.ring.size() || r.Take(sink);
}

bool PixelReadRing::Drain(const Sink& sink) {
    if (m_slots->pending == 0) return true;
    GlContext* context = GlContext::Get();
    if (!context) return false;
    context->Ensure();
    bool ok = true;
    while (m_slots->pending > 0) ok = m_slots->Take(sink) && ok;
    return ok;
}

}  // namespace host::gfx
