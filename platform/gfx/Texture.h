// 2D and cube textures, and the surfaces they and the device hand out.
// Lockable textures keep a CPU copy of every level. LockRect takes the texture's mutex and UnlockRect
// gives it back; the main thread uploads dirty levels under the same mutex before drawing, so another
// thread (the video renderer) may write frames while the main thread draws. Only the main thread calls
// GL: a lock that would need it (the copy was freed, ReleaseCpuCopy) is refused on any other thread.
#pragma once
#include <epoxy/gl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/gfx/D3D9.h"
#include "platform/gfx/DeviceLink.h"

namespace platform::gfx {

struct FormatInfo {
    D3DFORMAT format;
    GLenum internalFormat;
    GLenum uploadFormat;     // client format; RGBA for compressed data, decoded on upload
    GLenum uploadType;
    int blockBytes;          // bytes per pixel, or per 4 × 4 block when compressed
    bool compressed;         // DXT blocks in the CPU copy, plain 8-bit texels in GL
    GLint swizzle[4];
};
// The GL storage of a format, or null if the device cannot make textures of it.
const FormatInfo* FindFormat(D3DFORMAT format);
// Bytes per row of `width` pixels (rows of blocks for compressed formats).
UINT RowPitch(const FormatInfo& f, UINT width);
UINT RowCount(const FormatInfo& f, UINT height);

class Surface;

// The GL texture and CPU copy shared by 2D and cube textures.
class TextureStore {
public:
    TextureStore(DeviceLinkPtr device, UINT width, UINT height, UINT levels, UINT faces, DWORD usage,
                 D3DFORMAT format, D3DPOOL pool);
    virtual ~TextureStore();

    bool Valid() const { return m_texture != 0; }
    // The GL texture, its storage made first if it is still deferred; counts as a use in this frame.
    // Main thread, context current.
    GLuint Name();
    // Called once a frame is presented: uses of render targets are counted per frame.
    static void NextFrame();
    // Texture stores alive in the process now, whatever their device: what a teardown left behind.
    static std::size_t LiveCount();
    GLenum Target() const { return m_faces == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }
    bool IsCube() const { return m_faces == 6; }
    // Sends the levels written since the last upload to GL. Main thread.
    void UploadIfDirty() {
        if (m_dirty.load(std::memory_order_acquire)) Upload();
    }
    UINT Levels() const { return m_levels; }
    D3DSURFACE_DESC LevelDesc(UINT level) const;

    HRESULT Lock(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT Unlock(UINT face, UINT level);
    HRESULT SurfaceOf(UINT face, UINT level, IDirect3DSurface9** surface);
    HRESULT Device(IDirect3DDevice9** device) { return LinkedDevice(m_device, device); }
    void MarkMipsStale() { m_regenerate = true, m_dirty = true; }
    // The device the texture belongs to while that device lives; null afterwards.
    IDirect3DDevice9* LinkedDevicePointer() const { return m_device ? m_device->device : nullptr; }
    // Loaded from bytes that later loads share (SharedTextures): the destructor tells the table.
    void MarkShared() { m_shared = true; }
    // For a texture nobody is expected to write again: uploads now and frees the CPU copy. A later lock
    // reads the copy back from GL first, so locking still sees the texels; after read-only locks the copy
    // is freed again. Main thread.
    void ReleaseCpuCopy();
    // Bytes of GL storage (if made) and, with `withCpuCopy`, of the CPU copy.
    std::size_t HeldBytes(bool withCpuCopy) const;

protected:
    virtual IUnknown* Owner() = 0;   // the texture interface that surfaces count their references on

private:
    struct Level {
        UINT width, height;
        std::vector<std::uint8_t> data[6];   // per face, packed rows; empty unless lockable
        bool dirty[6] = {};
        int locked = -1;                     // face locked now, or -1
        bool readOnly = false;               // the lock promised not to write
    };
    void Upload();
    void RestoreCpuCopy();   // the copy ReleaseCpuCopy freed, read back from GL
    // Render targets get their storage on first use: a scene's targets take no memory before it draws.
    // Making it first lets go of the storage of targets not used in this frame: those of a scene the
    // demo has left. Such a target reads as a new one (transparent black) when used again; every user
    // of a target here clears it whole before drawing into it.
    void MakeStorage();
    void DropStorage();

    DeviceLinkPtr m_device;
    const FormatInfo* m_info;
    D3DFORMAT m_format;
    DWORD m_usage;
    D3DPOOL m_pool;
    UINT m_faces;
    UINT m_levels = 0;        // levels the caller sees
    GLsizei m_glLevels = 0;   // levels GL stores (a full chain with automatic mipmaps)
    GLuint m_texture = 0;
    GLsizei m_width = 0, m_height = 0;
    bool m_storageMade = false;
    std::uint64_t m_lastUse = 0;   // frame of the last use
    std::vector<Level> m_level;
    std::vector<Surface*> m_surfaces;   // by face * levels + level, made on demand
    std::recursive_mutex m_mutex;
    std::atomic<bool> m_dirty{false};
    bool m_regenerate = false;
    bool m_shared = false;
    bool m_cpuReleased = false;           // the copy is in GL only (ReleaseCpuCopy); read and set under m_mutex
    bool m_releaseAfterReading = false;   // the copy was read back for read-only locks: free it after them
    static inline std::atomic<std::size_t> s_live{0};
};

class Texture final : public IDirect3DTexture9, public TextureStore, RefCounted {
public:
    Texture(DeviceLinkPtr device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : TextureStore(std::move(device), width, height, levels, 1, usage, format, pool) {}

    HRESULT QueryInterface(REFIID iid, void** object) override { return QueryUnknown(this, iid, object); }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT GetDevice(IDirect3DDevice9** device) override { return Device(device); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return Levels(); }
    void GenerateMipSubLevels() override { MarkMipsStale(); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override { return SurfaceOf(0, level, surface); }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
        return Lock(0, level, locked, rect, flags);
    }
    HRESULT UnlockRect(UINT level) override { return Unlock(0, level); }

protected:
    IUnknown* Owner() override { return this; }
};

class CubeTexture final : public IDirect3DCubeTexture9, public TextureStore, RefCounted {
public:
    CubeTexture(DeviceLinkPtr device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : TextureStore(std::move(device), edge, edge, levels, 6, usage, format, pool) {}

    HRESULT QueryInterface(REFIID iid, void** object) override { return QueryUnknown(this, iid, object); }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT GetDevice(IDirect3DDevice9** device) override { return Device(device); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    DWORD GetLevelCount() override { return Levels(); }
    void GenerateMipSubLevels() override { MarkMipsStale(); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override {
        return SurfaceOf(face, level, surface);
    }
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                     DWORD flags) override {
        return Lock(face, level, locked, rect, flags);
    }
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override { return Unlock(face, level); }

protected:
    IUnknown* Owner() override { return this; }
};

// The GL store behind a base texture interface (every texture of this device is one).
TextureStore* StoreOf(IDirect3DBaseTexture9* texture);

// A level (and face) of a texture, or the device's back buffer. Its reference count is its owner's.
class Surface final : public IDirect3DSurface9 {
public:
    Surface(IUnknown* owner, TextureStore* store, UINT face, UINT level, D3DSURFACE_DESC desc);
    // The back buffer: drawn through the device's framebuffer.
    Surface(IUnknown* owner, DeviceLinkPtr device, GLuint framebuffer, D3DSURFACE_DESC desc);
    ~Surface();

    // The framebuffer that draws into this surface with `depth` as its depth-stencil buffer.
    GLuint Framebuffer(GLuint depth);
    // Attaches this texture level (and face) to another framebuffer; not the back buffer.
    void AttachColor(GLuint framebuffer, GLenum attachment);
    // Deletes the framebuffer, whose attachment would keep a dropped texture's storage alive.
    void DropFramebuffer();
    const D3DSURFACE_DESC& Desc() const { return m_desc; }
    TextureStore* Store() const { return m_store; }
    UINT Face() const { return m_face; }
    UINT Level() const { return m_level; }

    HRESULT QueryInterface(REFIID iid, void** object) override { return QueryUnknown(this, iid, object); }
    ULONG AddRef() override { return m_owner->AddRef(); }
    ULONG Release() override { return m_owner->Release(); }
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

private:
    IUnknown* m_owner;
    TextureStore* m_store;   // null for the back buffer
    DeviceLinkPtr m_device;  // the back buffer's device
    UINT m_face = 0, m_level = 0;
    D3DSURFACE_DESC m_desc;
    GLuint m_framebuffer = 0;
    GLuint m_depth = 0;      // depth buffer attached to m_framebuffer now
    bool m_ownsFramebuffer = false;
};

}  // namespace platform::gfx
