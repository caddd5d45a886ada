/*
 * Keeps D3D9 textures as CPU copies that callers lock and GL textures that draws sample. Unlock
 * marks a written face dirty, and Upload later sends the dirty faces, decoding or converting them
 * on the way. Render targets have no CPU copy: their storage is made when Name is first asked for,
 * and given up once they go unused in a frame and another target needs storage. The store's
 * recursive mutex guards the copies and stays held from a successful Lock to its Unlock, so both
 * must come from one thread. A Surface is a view of one face and level, or wraps a framebuffer it
 * was given.
 */
#include "platform/gfx/Texture.h"

#include "platform/gfx/SharedTextures.h"

#include <squish.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/gfx/Device.h"
#include "platform/gfx/GlCaps.h"
#include "platform/gfx/GlCompat.h"
#include "platform/gfx/GlContext.h"
#include "platform/gfx/GlDebug.h"

namespace platform::gfx {

namespace {

// D3D's formats name components from the high bit down; in little-endian memory A8R8G8B8 is B, G, R, A.
const FormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {D3DFMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}},
    {D3DFMT_A8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {D3DFMT_X8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}},
    {D3DFMT_R8G8B8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, 3, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}},
    {D3DFMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}},
    {D3DFMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, false,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {D3DFMT_X1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, false,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}},
    {D3DFMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {D3DFMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, {GL_RED, GL_RED, GL_RED, GL_ONE}},
    {D3DFMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}},
    {D3DFMT_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, false, {GL_RED, GL_RED, GL_RED, GL_GREEN}},
    {D3DFMT_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT, 2, false, {GL_RED, GL_ONE, GL_ONE, GL_ONE}},
    {D3DFMT_A16B16G16R16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {D3DFMT_R32F, GL_R32F, GL_RED, GL_FLOAT, 4, false, {GL_RED, GL_ONE, GL_ONE, GL_ONE}},
    {D3DFMT_A32B32G32R32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    // DXT blocks are decoded as they go to GL: a software rasterizer decodes a compressed texel on every read,
    // and trilinear reads of a compressed cube map cost it several times those of plain texels.
    {D3DFMT_DXT1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 8, true, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {D3DFMT_DXT3, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 16, true, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {D3DFMT_DXT5, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 16, true, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
};

// Meant for compressed formats only: whatever is not DXT1 or DXT3 is taken as DXT5.
int SquishFlags(D3DFORMAT f) {
    return f == D3DFMT_DXT1 ? squish::kDxt1 : f == D3DFMT_DXT3 ? squish::kDxt3 : squish::kDxt5;
}

// GL is the main thread's; another thread (the video renderer) only writes CPU copies. What would have
// to call GL anywhere else is refused, and said.
bool OnGlThread(const char* operation) {
    // Having no context counts as a refusal too, so after a true answer the caller may use the
    // context.
    const GlContext* c = GlContext::Get();
    if (c && c->OnMainThread()) return true;
    OutputDebugStringA((std::string("gfx: ") + operation + " would call GL off the main thread: refused").c_str());
    return false;
}

std::uint64_t g_frame = 1;                  // frames presented so far, plus one
// A target is listed from MakeStorage until DropStorage or its destructor; a pointer left behind
// would be followed by the next MakeStorage.
std::vector<TextureStore*> g_heldTargets;   // render targets holding storage now; main thread

// Levels down to 1x1, the shorter side staying at 1 once it gets there: 256x64 has 9 levels, 5x3
// has 3 (5x3, 2x1, 1x1).
UINT FullChain(UINT w, UINT h) {
    UINT n = 1;
    while (w > 1 || h > 1) w = std::max(1u, w / 2), h = std::max(1u, h / 2), ++n;
    return n;
}

// How a format's texels are held in GL. Where BGRA client formats and swizzles are not relied on, the
// 8-bit formats are held as RGBA8, converted on upload with the swizzle applied (and back on read-back, so
// CPU copies stay in D3D's order); float formats keep their own storage and read as GL gives them.
struct StoredFormat {
    GLenum internalFormat, format, type;
};

// Compressed formats are decoded to RGBA in any case, and A8B8G8R8 already lies in memory as red,
// green, blue, alpha.
bool ConvertedOnUpload(const FormatInfo& f) {
    return !Caps().bgra && !f.compressed && f.uploadType != GL_HALF_FLOAT && f.uploadType != GL_FLOAT &&
           f.format != D3DFMT_A8B8G8R8;
}

// Storage, upload and read-back all ask here, so that they agree on how the texels are held.
StoredFormat StoredFormatOf(const FormatInfo& f) {
    if (!ConvertedOnUpload(f)) return {f.internalFormat, f.uploadFormat, f.uploadType};
    return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

// One texel of `f` as red, green, blue, alpha bytes, before the swizzle.
void Unpack(const FormatInfo& f, const std::uint8_t* p, std::uint8_t* c) {
    // Widens a field of `count` bits to 0..255, rounding to nearest: 16 of 31 gives (16 * 255 +
    // 15) / 31 = 132, and the largest value gives 255.
    auto bits = [](unsigned v, int shift, int count) {
        const unsigned max = (1u << count) - 1;
        return static_cast<std::uint8_t>((((v >> shift) & max) * 255 + max / 2) / max);
    };
    const unsigned v16 = p[0] | p[1] << 8;
    switch (f.format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8: c[0] = p[2], c[1] = p[1], c[2] = p[0], c[3] = p[3]; break;
        case D3DFMT_X8B8G8R8: c[0] = p[0], c[1] = p[1], c[2] = p[2], c[3] = p[3]; break;
        case D3DFMT_R8G8B8: c[0] = p[2], c[1] = p[1], c[2] = p[0], c[3] = 255; break;
        case D3DFMT_R5G6B5: c[0] = bits(v16, 11, 5), c[1] = bits(v16, 5, 6), c[2] = bits(v16, 0, 5), c[3] = 255; break;
        case D3DFMT_A1R5G5B5:
        case D3DFMT_X1R5G5B5:
            c[0] = bits(v16, 10, 5), c[1] = bits(v16, 5, 5), c[2] = bits(v16, 0, 5), c[3] = bits(v16, 15, 1);
            break;
        case D3DFMT_A4R4G4B4:
            c[0] = bits(v16, 8, 4), c[1] = bits(v16, 4, 4), c[2] = bits(v16, 0, 4), c[3] = bits(v16, 12, 4);
            break;
        // Luminance goes to red and alpha to green, where the format's swizzle looks for them.
        case D3DFMT_A8L8: c[0] = p[0], c[1] = p[1], c[2] = 0, c[3] = 255; break;
        default: c[0] = p[0], c[1] = 0, c[2] = 0, c[3] = 255; break;   // L8, A8: one channel, in red
    }
}

// `count` texels of `f` as RGBA8, the format's swizzle applied as sampling would.
constexpr std::size_t kKeptConversion = 1u << 20;   // bytes of converted texels kept between uploads

// `from` must hold count * blockBytes bytes and `to` count * 4.
void ToStored(const FormatInfo& f, const std::uint8_t* from, std::size_t count, std::uint8_t* to) {
    if (f.format == D3DFMT_A8R8G8B8 || f.format == D3DFMT_X8R8G8B8) {
        // Most texels, the videos' every frame among them: red and blue swapped, a missing alpha made 1, in a
        // loop the compiler vectorises (the general one below is several times slower).
        const std::uint32_t opaque = f.swizzle[3] == GL_ONE ? 0xFF000000u : 0u;
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t v;
            std::memcpy(&v, from + 4 * i, 4);
            // Read as a little-endian word, a texel is 0xAARRGGBB. 0x80112233 becomes 0x80332211,
            // which in memory is red 11, green 22, blue 33, alpha 80; with `opaque` set the alpha
            // is FF.
            v = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16 | opaque;
            std::memcpy(to + 4 * i, &v, 4);
        }
        return;
    }
    for (std::size_t i = 0; i < count; ++i, from += f.blockBytes, to += 4) {
        std::uint8_t c[4];
        Unpack(f, from, c);
        for (int k = 0; k < 4; ++k) {
            const GLint s = f.swizzle[k];
            // GL_RED to GL_ALPHA are consecutive values, so the difference is an index from 0 to
            // 3. For L8 the swizzle copies the one channel to red, green and blue and makes alpha
            // 255.
            to[k] = s == GL_ZERO ? 0 : s == GL_ONE ? 255 : c[s - GL_RED];
        }
    }
}

}  // namespace

// Null means the format is not supported; a store made with such a format gets no GL texture.
const FormatInfo* FindFormat(D3DFORMAT format) {
    for (const FormatInfo& f : kFormats)
        if (f.format == format) return &f;
    return nullptr;
}

UINT RowPitch(const FormatInfo& f, UINT width) {
    // Bytes in one row of texels, or of 4x4 blocks when compressed: DXT1 at width 10 has 3 blocks
    // of 8 bytes, so 24. Rows have no padding: R8G8B8 at width 5 takes 15 bytes.
    return f.compressed ? std::max(1u, (width + 3) / 4) * f.blockBytes : width * f.blockBytes;
}

// Rows of blocks for compressed formats: a height of 10 makes 3, and a height of 1 still makes
// one.
UINT RowCount(const FormatInfo& f, UINT height) { return f.compressed ? std::max(1u, (height + 3) / 4) : height; }

// ---- store ---------------------------------------------------------------------------------------

TextureStore::TextureStore(DeviceLinkPtr device, UINT width, UINT height, UINT levels, UINT faces, DWORD usage,
                           D3DFORMAT format, D3DPOOL pool)
    : m_device(std::move(device)),
      m_info(FindFormat(format)),
      m_format(format),
      m_usage(usage),
      m_pool(pool),
      m_faces(faces) {
    // Counted before the early returns, because the destructor counts down for invalid stores as
    // well.
    ++s_live;
    GlContext* c = GlContext::Get();
    if (!m_info || !c || width == 0 || height == 0) return;
    // Compressed texels cannot be drawn into, so such a target is refused before a GL name is
    // made.
    if (m_info->compressed && (usage & D3DUSAGE_RENDERTARGET)) return;
    const UINT chain = FullChain(width, height);
    // A level count of 0 asks for the full chain, and a count beyond the chain is cut to it.
    m_levels = levels == 0 ? chain : std::min(levels, chain);
    // Callers see and lock the top level alone, while GL gets the full chain, to be filled by
    // GenerateMipmap.
    if (usage & D3DUSAGE_AUTOGENMIPMAP) m_levels = 1;
    m_glLevels = static_cast<GLsizei>((usage & D3DUSAGE_AUTOGENMIPMAP) ? chain : m_levels);

    m_width = static_cast<GLsizei>(width), m_height = static_cast<GLsizei>(height);

    c->Ensure();
    m_texture = NewTexture(Target());
    TextureSwizzle(m_texture, m_info->swizzle);
    // A render target waits for its storage until Name is called, so one that is never used costs
    // none.
    if (!(usage & D3DUSAGE_RENDERTARGET)) MakeStorage();

    // Default-pool textures can be locked only when dynamic. The others keep empty copies, and
    // that is how Lock knows to refuse them.
    const bool lockable = !(usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC));
    m_level.resize(m_levels);
    for (UINT l = 0; l < m_levels; ++l) {
        Level& lv = m_level[l];
        // A side never falls below 1: level 2 of an 8x2 texture is 2x1.
        lv.width = std::max(1u, width >> l);
        lv.height = std::max(1u, height >> l);
        if (lockable)
            for (UINT f = 0; f < faces; ++f) lv.data[f].assign(RowPitch(*m_info, lv.width) * RowCount(*m_info, lv.height), 0);
    }
    // Surfaces are made on first request by SurfaceOf; until then their places stay null.
    m_surfaces.assign(static_cast<std::size_t>(m_levels) * faces, nullptr);
}

void TextureStore::NextFrame() { ++g_frame; }

std::size_t TextureStore::LiveCount() { return s_live.load(); }

GLuint TextureStore::Name() {
    // The stamp marks the texture as used in this frame, which keeps MakeStorage from dropping it
    // when another target asks for storage before the next frame.
    m_lastUse = g_frame;
    if (!m_storageMade) MakeStorage();
    return m_texture;
}

void TextureStore::MakeStorage() {
    if (m_usage & D3DUSAGE_RENDERTARGET) {
        // Makes room first by dropping the targets not used in this frame. The loop runs backwards
        // because DropStorage erases the entry from this very list.
        for (std::size_t i = g_heldTargets.size(); i-- > 0;)
            if (g_heldTargets[i]->m_lastUse < g_frame) g_heldTargets[i]->DropStorage();
        g_heldTargets.push_back(this);
    }
    m_storageMade = true;
    const StoredFormat stored = StoredFormatOf(*m_info);
    TextureStorage(m_texture, m_glLevels, stored.internalFormat, m_width, m_height, stored.format, stored.type);
    // With direct state access one clear per level does for all faces; otherwise each face is
    // cleared by itself.
    if (m_usage & D3DUSAGE_RENDERTARGET) {
        // A new target reads as transparent black until drawn into.
        for (GLint l = 0; l < m_glLevels; ++l)
            for (GLint f = 0; f < (Caps().dsa ? 1 : static_cast<GLint>(m_faces)); ++f) ClearTextureLevel(m_texture, l, f);
    }
}

// The bytes to report as held or freed: GL storage if made and, on request, the CPU copies.
std::size_t TextureStore::HeldBytes(bool withCpuCopy) const {
    std::size_t bytes = 0;
    if (m_storageMade)
        for (GLsizei l = 0; l < m_glLevels; ++l) {
            const UINT w = std::max(1u, static_cast<UINT>(m_width) >> l), h = std::max(1u, static_cast<UINT>(m_height) >> l);
            // Compressed formats count 4 bytes a texel, since GL holds them decoded: a 4x4 DXT1
            // block is 8 bytes in the CPU copy but 64 here.
            const std::size_t texels = m_info->compressed ? std::size_t(w) * h * 4 : std::size_t(RowPitch(*m_info, w)) * RowCount(*m_info, h);
            bytes += texels * m_faces;
        }
    if (withCpuCopy)
        for (const Level& lv : m_level)
            for (UINT f = 0; f < m_faces; ++f) bytes += lv.data[f].capacity();
    return bytes;
}

// Gives up the storage and the picture in it, leaving a fresh name without storage; the next Name
// call makes it anew. The texture's earlier GL name is no longer valid after this.
void TextureStore::DropStorage() {
    // Must come before m_storageMade is cleared, or HeldBytes would count nothing.
    GlContext::Get()->StorageFreed(HeldBytes(false));
    std::erase(g_heldTargets, this);
    // The framebuffers have the old texture attached, so they go before it does.
    for (Surface* s : m_surfaces)
        if (s) s->DropFramebuffer();
    glDeleteTextures(1, &m_texture);
    GlContext::Get()->TextureDeleted(m_texture);
    m_texture = NewTexture(Target());
    // The swizzle belongs to the GL texture object and went with the old one, so the new one needs
    // it set again.
    TextureSwizzle(m_texture, m_info->swizzle);
    m_storageMade = false;
}

TextureStore::~TextureStore() {
    --s_live;
    // Needed here as well as in DropStorage, since a target may die while it holds storage.
    std::erase(g_heldTargets, this);
    if (m_shared) SharedTextures::Forget(this);
    // The store owns its surfaces, and they go while it is still alive because their destructors
    // ask it for the device.
    for (Surface* s : m_surfaces) delete s;
    if (!m_texture) return;
    GlContext::Get()->StorageFreed(HeldBytes(true));
    // The name is captured by value: the lambda must not reach into the store being destroyed.
    DeleteGl([t = m_texture] {
        glDeleteTextures(1, &t);
        GlContext::Get()->TextureDeleted(t);
    });
}

// `level` is not checked here; it must be below m_levels.
D3DSURFACE_DESC TextureStore::LevelDesc(UINT level) const {
    const Level& lv = m_level[level];
    return {m_format, D3DRTYPE_SURFACE, m_usage, m_pool, D3DMULTISAMPLE_NONE, 0, lv.width, lv.height};
}

// Frees the CPU copies once GL has the texels; a later Lock reads them back. It does nothing for
// formats that do not qualify, off the main thread, or while a level is locked.
void TextureStore::ReleaseCpuCopy() {
    GlContext* c = GlContext::Get();
    // Only copies that GL can give back byte for byte: plain 32-bit texels.
    if (!Valid() || !c || m_info->compressed || m_info->blockBytes != 4) return;
    if (!OnGlThread("ReleaseCpuCopy")) return;
    std::lock_guard lock(m_mutex);
    // A caller holding a lock still has a pointer into the copy, so nothing may be freed under it.
    for (const Level& lv : m_level)
        if (lv.locked >= 0) return;
    c->Ensure();
    // Texels written since the last upload exist only in the CPU copy and would be lost without
    // this. Upload takes the mutex again, which works because it is recursive.
    Upload();
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    for (Level& lv : m_level)
        for (UINT f = 0; f < m_faces; ++f) std::vector<std::uint8_t>().swap(lv.data[f]);
    m_cpuReleased = true;
    m_releaseAfterReading = false;
}

// Reads every level and face back from GL, not just the one being locked, since m_cpuReleased
// speaks for the whole store. Lock calls it with the mutex held.
void TextureStore::RestoreCpuCopy() {
    GlContext* c = GlContext::Get();
    if (!c) return;
    c->Ensure();
    // Rows in the copies are packed without padding, so GL must not round them up to 4 bytes; the
    // default comes back after the loop.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (UINT l = 0; l < m_levels; ++l) {
        Level& lv = m_level[l];
        const auto w = static_cast<GLsizei>(lv.width), h = static_cast<GLsizei>(lv.height);
        for (UINT f = 0; f < m_faces; ++f) {
            std::vector<std::uint8_t>& data = lv.data[f];
            data.assign(RowPitch(*m_info, lv.width) * RowCount(*m_info, lv.height), 0);
            const auto size = static_cast<GLsizei>(data.size());
            const auto z = static_cast<GLint>(f);
            const StoredFormat stored = StoredFormatOf(*m_info);
            ReadTextureLevel(m_texture, static_cast<GLint>(l), z, w, h, stored.format, stored.type, size, data.data());
            // Where the texels are held as RGBA but D3D's order is BGRA, red and blue are swapped
            // back. Four bytes a texel can be assumed, as ReleaseCpuCopy takes no other size.
            if (stored.format != m_info->uploadFormat) SwapRedBlue(data.data(), data.size() / 4);
        }
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    m_cpuReleased = false;
}

// On success the mutex stays held, so each successful Lock needs exactly one Unlock, from the same
// thread; a failed one leaves nothing held. Another thread locking any part of this texture waits
// until then.
HRESULT TextureStore::Lock(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (!locked || !Valid() || level >= m_levels || face >= m_faces) return D3DERR_INVALIDCALL;
    const bool readOnly = (flags & D3DLOCK_READONLY) != 0;
    // Every flag and copy is read under the mutex: the main thread may free or restore the copy meanwhile.
    std::unique_lock hold(m_mutex);
    if (m_cpuReleased) {
        // The texels are in GL only: reading them back is for the main thread.
        if (!OnGlThread("LockRect")) return D3DERR_INVALIDCALL;
        const GlOperation op("LockRect");
        RestoreCpuCopy();
        // After a mere read the copy can go again at Unlock; after a write it is kept.
        m_releaseAfterReading = readOnly;
    }
    Level& lv = m_level[level];
    if (lv.data[face].empty()) return D3DERR_INVALIDCALL;   // render targets and default-pool textures
    // `locked` holds the number of the locked face, or -1, so one face of a level can be locked at
    // a time. The thread holding the mutex may still lock other levels.
    if (lv.locked >= 0) return D3DERR_INVALIDCALL;
    const UINT pitch = RowPitch(*m_info, lv.width);
    std::size_t offset = 0;
    if (rect) {
        const UINT x = static_cast<UINT>(std::max<LONG>(rect->left, 0));
        const UINT y = static_cast<UINT>(std::max<LONG>(rect->top, 0));
        // Only the rectangle's left and top matter, rounded down to a block for compressed
        // formats. In a DXT1 level 64 wide, with a pitch of 128, the corner (8, 4) lies at 1 * 128
        // + 2 * 8 = 144.
        offset = m_info->compressed ? (y / 4) * pitch + (x / 4) * m_info->blockBytes
                                    : static_cast<std::size_t>(y) * pitch + x * m_info->blockBytes;
    }
    lv.locked = static_cast<int>(face);
    lv.readOnly = readOnly;
    // A write lock also cancels a release still pending from a read of another level.
    if (!readOnly) m_releaseAfterReading = false;
    locked->Pitch = static_cast<INT>(pitch);
    locked->pBits = lv.data[face].data() + offset;
    // release() lets go of the mutex without unlocking it, so returning does not end the hold.
    hold.release();   // the mutex stays held until UnlockRect
    return D3D_OK;
}

HRESULT TextureStore::Unlock(UINT face, UINT level) {
    if (!Valid() || level >= m_levels || face >= m_faces) return D3DERR_INVALIDCALL;
    Level& lv = m_level[level];
    bool release = false;
    {
        std::lock_guard probe(m_mutex);   // recursive: also fine for the locking thread
        // Catches an Unlock without a Lock, or for another face, before the mutex is given back
        // below.
        if (lv.locked != static_cast<int>(face)) return D3DERR_INVALIDCALL;
        lv.locked = -1;
        // Freeing the copy again calls GL: another thread leaves it for the main thread's next read.
        release = m_releaseAfterReading && GlContext::Get()->OnMainThread();
        // A read-only lock marks nothing, so no upload follows from it.
        if (!lv.readOnly) {
            lv.dirty[face] = true;
            // The other levels are generated from level 0, so a write there makes them stale;
            // Upload rebuilds them.
            if (level == 0 && (m_usage & D3DUSAGE_AUTOGENMIPMAP)) m_regenerate = true;
            // One flag for the whole store says that there is something to send; the marks per
            // face say what.
            m_dirty.store(true, std::memory_order_release);
        }
    }
    // `probe` has already given up its own hold, so this gives up the last one of this Lock.
    m_mutex.unlock();   // the hold taken by LockRect
    if (release) {
        const GlOperation op("UnlockRect");
        ReleaseCpuCopy();   // refuses while another level is locked
    }
    return D3D_OK;
}

// Sends the dirty faces to GL, making the storage first if there is none. It must run where GL may
// be called.
void TextureStore::Upload() {
    std::lock_guard lock(m_mutex);
    if (!m_storageMade) MakeStorage();
    m_dirty.store(false, std::memory_order_relaxed);
    for (UINT l = 0; l < m_levels; ++l) {
        Level& lv = m_level[l];
        for (UINT f = 0; f < m_faces; ++f) {
            // A face that is locked may be half written; it is skipped and keeps its mark.
            if (!lv.dirty[f] || lv.locked == static_cast<int>(f)) continue;
            lv.dirty[f] = false;
            const auto w = static_cast<GLsizei>(lv.width), h = static_cast<GLsizei>(lv.height);
            const std::uint8_t* data = lv.data[f].data();
            // Converted texels pass through one buffer of the uploading thread, not one made per upload; a
            // large picture's is let go after it, so start-up's biggest texture is not held for good.
            thread_local std::vector<std::uint8_t> rgba;
            // Compressed blocks become 4 bytes a texel, whatever the block size was.
            if (m_info->compressed) {
                rgba.resize(static_cast<std::size_t>(w) * h * 4);
                squish::DecompressImage(rgba.data(), w, h, data, SquishFlags(m_format));
                data = rgba.data();
            }
            const StoredFormat stored = StoredFormatOf(*m_info);
            // A client format that differs from the D3D one means the texels need converting: L8,
            // for instance, goes from one byte a texel to four.
            if (!m_info->compressed && stored.format != m_info->uploadFormat) {
                rgba.resize(static_cast<std::size_t>(w) * h * 4);
                ToStored(*m_info, data, static_cast<std::size_t>(w) * h, rgba.data());
                data = rgba.data();
            }
            TextureSubImage(m_texture, m_faces == 6, static_cast<GLint>(l), static_cast<GLint>(f), w, h, stored.format,
                            stored.type, data);
            // The limit of 1 MiB is exactly a 512x512 picture at 4 bytes a texel; a buffer with
            // more capacity than that is freed.
            if (rgba.capacity() > kKeptConversion) std::vector<std::uint8_t>().swap(rgba);
        }
    }
    // Comes after the loop, so the chain is built from the new level 0.
    if (m_regenerate && m_glLevels > 1) GenerateMipmap(m_texture);
    m_regenerate = false;
}

// Hands out the same surface each time for a face and level, with a reference added for the
// caller.
HRESULT TextureStore::SurfaceOf(UINT face, UINT level, IDirect3DSurface9** surface) {
    if (!surface || !Valid() || level >= m_levels || face >= m_faces) return D3DERR_INVALIDCALL;
    // Surfaces lie face by face: with 3 levels, face 2 at level 1 is entry 2 * 3 + 1 = 7.
    Surface*& s = m_surfaces[face * m_levels + level];
    if (!s) s = new Surface(Owner(), this, face, level, LevelDesc(level));
    s->AddRef();
    *surface = s;
    return D3D_OK;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (!desc || !Valid() || level >= Levels()) return D3DERR_INVALIDCALL;
    *desc = LevelDesc(level);
    return D3D_OK;
}

HRESULT CubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (!desc || !Valid() || level >= Levels()) return D3DERR_INVALIDCALL;
    *desc = LevelDesc(level);
    return D3D_OK;
}

TextureStore* StoreOf(IDirect3DBaseTexture9* texture) {
    if (!texture) return nullptr;
    switch (texture->GetType()) {
        // The casts go through the interface to the concrete class, and from there to its
        // TextureStore part, so the compiler adjusts the pointer. They are not checked at run
        // time: the texture must be one of our own classes.
        case D3DRTYPE_TEXTURE: return static_cast<Texture*>(static_cast<IDirect3DTexture9*>(texture));
        case D3DRTYPE_CUBETEXTURE: return static_cast<CubeTexture*>(static_cast<IDirect3DCubeTexture9*>(texture));
        default: return nullptr;
    }
}

// ---- surfaces ------------------------------------------------------------------------------------

Surface::Surface(IUnknown* owner, TextureStore* store, UINT face, UINT level, D3DSURFACE_DESC desc)
    : m_owner(owner), m_store(store), m_face(face), m_level(level), m_desc(desc) {}

Surface::Surface(IUnknown* owner, DeviceLinkPtr device, GLuint framebuffer, D3DSURFACE_DESC desc)
    : m_owner(owner), m_store(nullptr), m_device(std::move(device)), m_desc(desc), m_framebuffer(framebuffer) {}

Surface::~Surface() {
    // The device is told to forget pairs that involve this surface before it goes. The link may
    // yield null, and then there is nothing to tell.
    if (Device* d = m_store ? static_cast<Device*>(m_store->LinkedDevicePointer()) : nullptr) d->ForgetPairWith(this);
    if (m_ownsFramebuffer) DeleteGl([f = m_framebuffer] {
        glDeleteFramebuffers(1, &f);
        GlContext::Get()->FramebufferDeleted(f);
    });
}

// Called when the store drops its storage. With the fields reset, the next Framebuffer call builds
// a new framebuffer around the store's new texture.
void Surface::DropFramebuffer() {
    if (Device* d = m_store ? static_cast<Device*>(m_store->LinkedDevicePointer()) : nullptr) d->ForgetPairWith(this);
    if (m_ownsFramebuffer) {
        glDeleteFramebuffers(1, &m_framebuffer);
        GlContext::Get()->FramebufferDeleted(m_framebuffer);
    }
    m_framebuffer = 0;
    m_depth = 0;
    m_ownsFramebuffer = false;
}

// Name may make the storage, so it has to be called before attaching. A face of -1 stands for a
// texture that is not a cube.
void Surface::AttachColor(GLuint framebuffer, GLenum attachment) {
    const GLuint texture = m_store->Name();   // a use, and the storage to attach
    FramebufferTexture(framebuffer, attachment, texture, static_cast<GLint>(m_level),
                       m_store->IsCube() ? static_cast<GLint>(m_face) : -1);
}

GLuint Surface::Framebuffer(GLuint depth) {
    // Without a store, this is the framebuffer given to the constructor, returned as it is;
    // `depth` is ignored.
    if (!m_store) return m_framebuffer;
    if (!m_framebuffer) {
        m_framebuffer = NewFramebuffer();
        m_ownsFramebuffer = true;
        AttachColor(m_framebuffer, GL_COLOR_ATTACHMENT0);
    } else {
        // The framebuffer is reused without attaching anything, so the use must be noted here, or
        // MakeStorage could drop a target drawn to in this frame.
        m_store->Name();   // a use
    }
    // The depth buffer is attached only when it changes; 0 detaches it. A new framebuffer has
    // none, which matches m_depth being 0 after DropFramebuffer.
    if (m_depth != depth) {
        FramebufferRenderbuffer(m_framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, depth);
        m_depth = depth;
    }
    return m_framebuffer;
}

HRESULT Surface::GetDevice(IDirect3DDevice9** device) {
    // A texture's surface asks its store for the device; a surface without a store uses its own
    // link.
    return m_store ? m_store->Device(device) : LinkedDevice(m_device, device);
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = m_desc;
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    // A surface without a store has no CPU copy to lock, so it is refused.
    return m_store ? m_store->Lock(m_face, m_level, locked, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT Surface::UnlockRect() { return m_store ? m_store->Unlock(m_face, m_level) : D3DERR_INVALIDCALL; }

}  // namespace platform::gfx
