// The one GL 4.5 core context of the process. It lives on a hidden window of its own and is made current
// on the device window it presents to, so resources survive the re-creation of windows and devices.
// Everything here runs on the main thread; other threads only queue GL objects for deletion.
#pragma once
#include <epoxy/gl.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gfx/GlState.h"

struct SDL_Window;

namespace platform::gfx {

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
    bool HasS3tc() const { return m_s3tc; }
    GLint MaxSamplerAnisotropy() const { return m_maxAniso; }
    const std::string& Renderer() const { return m_renderer; }
    const std::string& Version() const { return m_version; }

    // Deletion from any thread; the GL objects go at the next Flush on the main thread.
    void DeleteLater(std::function<void()> deletion);
    void Flush();
    bool OnMainThread() const;

    // Sampler objects, one per distinct set of sampler states.
    GLuint SamplerFor(std::uint64_t key, const std::function<void(GLuint)>& configure);

private:
    GlContext() = default;
    bool Create();

    SDL_Window* m_home = nullptr;
    SDL_Window* m_current = nullptr;
    void* m_context = nullptr;
    GlState m_state;
    bool m_s3tc = false;
    GLint m_maxAniso = 1;
    std::string m_renderer, m_version;
    std::mutex m_deleteMutex;
    std::vector<std::function<void()>> m_deletions;
    std::unordered_map<std::uint64_t, GLuint> m_samplers;
};

// Deletes a GL object now on the main thread, later from any other.
void DeleteGl(std::function<void()> deletion);

}  // namespace platform::gfx
