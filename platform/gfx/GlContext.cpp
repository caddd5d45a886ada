#include "platform/gfx/GlContext.h"

#include <SDL.h>
#include <malloc.h>

#include <thread>

#include "platform/gfx/GlCaps.h"
#include "platform/gfx/GlCompat.h"
#include "platform/gfx/GlDebug.h"
#include "platform/gfx/VertexLayout.h"
#include "platform/win/Platform.h"
#include "platform/win/WindowImpl.h"

namespace platform::gfx {
namespace {
std::thread::id g_mainThread;
// Returning memory walks the allocator's free lists and stalls on the renderer: do it only after a
// teardown-sized release (a scene's targets or a demo's textures), never for a single small object.
constexpr std::size_t kReturnMemoryAfter = 8u << 20;
}

GlContext* GlContext::Get() {
    static GlContext* context = [] {
        auto* c = new GlContext;
        if (c->Create()) return c;
        delete c;
        return static_cast<GlContext*>(nullptr);
    }();
    return context;
}

namespace {

struct ContextKind {
    GlPath path;
    int major, minor;
    int profile;
};

// Tried in this order by the automatic choice; a path asked for by name tries its own kind alone.
constexpr ContextKind kKinds[] = {
#ifndef __EMSCRIPTEN__   // a page's canvas offers WebGL 2 only, which is OpenGL ES 3.0
    {GlPath::Gl45, 4, 5, SDL_GL_CONTEXT_PROFILE_CORE},
    {GlPath::Gl33, 3, 3, SDL_GL_CONTEXT_PROFILE_CORE},
#endif
    {GlPath::Es3, 3, 0, SDL_GL_CONTEXT_PROFILE_ES},
};

// Whether the current context gives what `kind` needs: a desktop context of at least its version, or ES.
bool Offers(const ContextKind& kind) {
    const bool es = !epoxy_is_desktop_gl();
    if (es != (kind.profile == SDL_GL_CONTEXT_PROFILE_ES)) return false;
    return epoxy_gl_version() >= kind.major * 10 + kind.minor;
}

}  // namespace

bool GlContext::Create() {
    if (!platform::win::EnsureVideo()) return false;
    g_mainThread = std::this_thread::get_id();
    // A debug context promises the driver's messages (Mesa sends them to any context once asked).
    const bool debug = GlDebugEnabled();
    const GlPath requested = RequestedGlPath();
    const ContextKind* kind = nullptr;
    for (const ContextKind& k : kKinds) {
        if (requested != GlPath::Auto && requested != k.path) continue;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, k.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, k.minor);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, k.profile);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
        m_home = platform::win::CreateSdlWindow("Lumaris GL", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16,
                                                16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!m_home) return false;
        m_context = SDL_GL_CreateContext(m_home);
        if (m_context && Offers(k)) {
            kind = &k;
            break;
        }
        if (m_context) SDL_GL_DeleteContext(m_context);
        platform::win::DestroySdlWindow(m_home);
        m_context = nullptr;
        m_home = nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);   // the dialogs' contexts are made as before
    if (!kind) return false;
    m_current = m_home;
    if (debug) InstallGlDebug();
    SDL_GL_SetSwapInterval(0);   // presentation never waits for the retrace
    m_renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    m_version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const GlCaps caps = CapsFor(kind->path, [](const char* name) { return epoxy_has_gl_extension(name); });
    SetCaps(caps);
    OutputDebugStringA(("gfx: path " + std::string(GlPathName(kind->path)) + " on " + m_version).c_str());
    if (epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) {
        GLfloat a = 1;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &a);
        m_maxAniso = static_cast<GLint>(a);
    }
    // Direct3D's conventions: row 0 at the top of every target, clip depth 0..1. Without clip control the
    // vertex stage folds them into its position (ShaderDialect).
    if (caps.clipControl) glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    if (!caps.es) glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);   // ES samples cube maps seamlessly always
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    m_state.Invalidate();
    return true;
}

bool GlContext::MakeCurrent(SDL_Window* window) {
    if (!window) window = m_home;
    if (window == m_current && SDL_GL_GetCurrentContext() == m_context) return true;
    if (SDL_GL_MakeCurrent(window, m_context) != 0) return false;
    if (window != m_current) SDL_GL_SetSwapInterval(0);
    m_current = window;
    return true;
}

void GlContext::Ensure() {
    if (SDL_GL_GetCurrentContext() == m_context) return;
    // Someone else's context was current: ours may hold any state now as far as the cache knows.
    if (SDL_GL_MakeCurrent(m_current, m_context) != 0) SDL_GL_MakeCurrent(m_current = m_home, m_context);
    m_state.Invalidate();
}

bool GlContext::OnMainThread() const { return std::this_thread::get_id() == g_mainThread; }

void GlContext::DeleteLater(std::function<void()> deletion) {
    std::lock_guard lock(m_deleteMutex);
    m_deletions.push_back(std::move(deletion));
}

void GlContext::Flush() {
    std::vector<std::function<void()>> pending;
    {
        std::lock_guard lock(m_deleteMutex);
        pending.swap(m_deletions);
    }
    for (auto& d : pending) d();
    if (m_freed.load(std::memory_order_relaxed) < kReturnMemoryAfter) return;
    m_freed = 0;
    // Deleted textures stay alive inside the renderer while queued work still reads them. llvmpipe holds
    // those of its idle scenes even after that, until it reuses the scene: they go back to the system
    // whenever that happens, being mapped blocks (the program asks for that at start-up).
    glFinish();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

GLuint GlContext::SamplerFor(std::uint64_t key, const std::function<void(GLuint)>& configure) {
    auto it = m_samplers.find(key);
    if (it != m_samplers.end()) return it->second;
    const GLuint s = NewSampler();
    configure(s);
    m_samplers.emplace(key, s);
    return s;
}

GLuint GlContext::VertexArrayFor(const VertexLayout& layout, std::uint64_t key) {
    GLuint& vao = m_vertexArrays[key];
    if (vao) return vao;
    if (!Caps().dsa) {
        // Without separate formats the attributes are pointed at the buffer when it is bound (GlState).
        glGenVertexArrays(1, &vao);
        m_state.VertexArray(vao);
        for (const VertexAttribute& a : layout.attributes) glEnableVertexAttribArray(a.location);
        m_state.VertexArrayMade(vao, layout.attributes);
        return vao;
    }
    glCreateVertexArrays(1, &vao);
    for (const VertexAttribute& a : layout.attributes) {
        glEnableVertexArrayAttrib(vao, a.location);
        glVertexArrayAttribFormat(vao, a.location, a.size, a.type, a.normalized ? GL_TRUE : GL_FALSE, a.offset);
        glVertexArrayAttribBinding(vao, a.location, 0);
    }
    return vao;
}

void GlContext::ProgramDeleted(GLuint program) {
    m_state.ProgramDeleted(program);
    m_programs.ProgramDeleted(program);
}

void GlContext::VertexArrayDeleted(GLuint vao) {
    m_state.VertexArrayDeleted(vao);
    std::erase_if(m_vertexArrays, [vao](const auto& entry) { return entry.second == vao; });
}

void GlContext::SamplerDeleted(GLuint sampler) {
    m_state.SamplerDeleted(sampler);
    std::erase_if(m_samplers, [sampler](const auto& entry) { return entry.second == sampler; });
}

void DeleteGl(std::function<void()> deletion) {
    GlContext* c = GlContext::Get();
    if (!c) return;
    if (c->OnMainThread()) {
        const GlOperation op("Release");
        c->Ensure();
        deletion();
    } else {
        c->DeleteLater(std::move(deletion));
    }
}

}  // namespace platform::gfx
