// The one GL 4.5 core context of the process. It lives on a hidden window of its own and is made current
// on the device window it presents to, so resources survive the re-creation of windows and devices.
// Everything here runs on the main thread; other threads only queue GL objects for deletion.
// The context owns every cache of GL objects and bindings: its state, samplers, vertex arrays, shaders
// and programs; a deleted object reports through the hooks below so no cache keeps its name.
#pragma once
#include <epoxy/gl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gfx/GlState.h"
#include "platform/gfx/ProgramCache.h"

struct SDL_Window;

namespace platform::gfx {

struct VertexLayout;

class GlContext {
public:
    // The context, made on first use; null when no GL 4.5 core context can be made.
    static GlContext* Get();

    // Makes the context current on `window` (null: its own hidden window) if it is not already.
    bool MakeCurrent(SDL_Window* window);
    // Makes sure the context is current on this thread (a dialog may have made its own current).
    void Ensure();
    SDL_Window* CurrentWindow() const { return m_current; }

    GlState& State() { return m_state; }
    GLint MaxSamplerAnisotropy() const { return m_maxAniso; }
    const std::string& Renderer() const { return m_renderer; }
    const std::string& Version() const { return m_version; }

    // Deletion from any thread; the GL objects go at the next Flush on the main thread.
    void DeleteLater(std::function<void()> deletion);
    void Flush();
    // Any thread: about `bytes` of object storage (GL's and its CPU copies) have been let go. The C
    // library keeps freed blocks for reuse instead of giving them back, so without this a demo that is
    // torn down and rebuilt would grow by what its objects held each time: once enough has gone, the next
    // Flush waits for the renderer to drop what it still references and returns the free memory.
    void StorageFreed(std::size_t bytes) { m_freed.fetch_add(bytes, std::memory_order_relaxed); }
    bool OnMainThread() const;

    // Sampler objects, one per distinct set of sampler states.
    GLuint SamplerFor(std::uint64_t key, const std::function<void(GLuint)>& configure);
    // One vertex array object per vertex format (`key`: layout.FormatKey()), fed from binding 0.
    GLuint VertexArrayFor(const VertexLayout& layout, std::uint64_t key);
    ProgramCache& Programs() { return m_programs; }

    // Deletion hooks: call right after deleting the object, on the main thread.
    void BufferDeleted(GLuint buffer) { m_state.BufferDeleted(buffer); }
    void TextureDeleted(GLuint texture) { m_state.TextureDeleted(texture); }
    void FramebufferDeleted(GLuint fbo) { m_state.FramebufferDeleted(fbo); }
    void ProgramDeleted(GLuint program);
    // Also for the context's own samplers and vertex arrays: the cache that made them lets go of the name.
    void VertexArrayDeleted(GLuint vao);
    void SamplerDeleted(GLuint sampler);

private:
    GlContext() = default;
    bool Create();

    SDL_Window* m_home = nullptr;
    SDL_Window* m_current = nullptr;
    void* m_context = nullptr;
    GlState m_state;
    GLint m_maxAniso = 1;
    std::string m_renderer, m_version;
    std::mutex m_deleteMutex;
    std::vector<std::function<void()>> m_deletions;
    std::atomic<std::size_t> m_freed{0};   // bytes let go since memory was last returned
    std::unordered_map<std::uint64_t, GLuint> m_samplers;
    std::unordered_map<std::uint64_t, GLuint> m_vertexArrays;
    ProgramCache m_programs{[this](GLuint program) { ProgramDeleted(program); }};
};

// Deletes a GL object now on the main thread, later from any other.
void DeleteGl(std::function<void()> deletion);

}  // namespace platform::gfx
