/*
 * Turns picture bytes into managed Direct3D textures with their mip levels, behind the D3DX
 * loading functions. Those functions fetch the bytes from memory, a file or a module's resources
 * and hand them to LoadTexture or LoadCube, which first ask SharedTextures for a texture already
 * made from them. Otherwise the bytes are decoded, a texture is created, WriteLevel fills it level
 * by level, and the result is remembered for the next request. DDS files bring their own levels,
 * while other pictures, and cube maps with a single plain level, get theirs by repeated halving.
 * Failures met while loading go through Refuse, which logs the reason and passes the error code
 * on.
 */
#include "platform/gfx/ImageLoader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/Dds.h"
#include "platform/gfx/Picture.h"
#include "platform/gfx/SharedTextures.h"
#include "platform/gfx/Texture.h"

namespace platform::gfx {

namespace {

using Bytes = std::span<const unsigned char>;

DecodedPictureSource g_decodedPictures = nullptr;   // main thread only, as loading is

// Counts the levels down to 1x1, the base included: 8x2, 4x1, 2x1, 1x1 gives 4. A side that has
// reached 1 stays there while the other goes on halving.
UINT FullChain(UINT w, UINT h) {
    UINT n = 1;
    while (w > 1 || h > 1) w = std::max(1u, w / 2), h = std::max(1u, h / 2), ++n;
    return n;
}

// The next mip level of a 32-bit picture: each texel the mean of (up to) four, per channel.
std::vector<std::uint8_t> HalveBgra(const std::vector<std::uint8_t>& src, UINT w, UINT h) {
    // Odd sizes round down, so a width of 5 gives 2 texels made from columns 0 to 3, and the last
    // column does not contribute.
    const UINT nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
    std::vector<std::uint8_t> dst(static_cast<std::size_t>(nw) * nh * 4);
    for (UINT y = 0; y < nh; ++y) {
        // The clamp matters when a side is 1: both rows are then row 0, and the mean is in effect
        // that of two texels.
        const UINT y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
        for (UINT x = 0; x < nw; ++x) {
            const UINT x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
            for (UINT c = 0; c < 4; ++c) {
                const unsigned sum = src[(static_cast<std::size_t>(y0) * w + x0) * 4 + c] +
                                     src[(static_cast<std::size_t>(y0) * w + x1) * 4 + c] +
                                     src[(static_cast<std::size_t>(y1) * w + x0) * 4 + c] +
                                     src[(static_cast<std::size_t>(y1) * w + x1) * 4 + c];
                // Adding 2 rounds to the nearest value instead of down: a sum of 6 gives 2, not 1.
                // The largest sum, 1020, still gives 255.
                dst[(static_cast<std::size_t>(y) * nw + x) * 4 + c] = static_cast<std::uint8_t>((sum + 2) / 4);
            }
        }
    }
    return dst;
}

// Copies packed rows into a locked level, whose pitch may be wider.
template <class Lockable, class... Face>
HRESULT WriteLevel(Lockable* texture, UINT level, const std::vector<std::uint8_t>& data, D3DFORMAT format,
                   UINT width, UINT height, Face... face) {
    const FormatInfo* info = FindFormat(format);
    if (!info) return D3DERR_INVALIDCALL;
    D3DLOCKED_RECT locked{};
    // The pack is empty for a 2D texture and holds one face for a cube map, so the same body
    // serves both LockRect signatures.
    const HRESULT hr = texture->LockRect(face..., level, &locked, nullptr, 0);
    if (FAILED(hr)) return hr;
    const UINT rowBytes = RowPitch(*info, width), rows = RowCount(*info, height);
    // Stops at the last complete row in `data`, so a short buffer is not read past its end; the
    // rows after it are left unwritten. The source advances by rowBytes, the destination by the
    // locked pitch.
    for (UINT r = 0; r < rows && static_cast<std::size_t>(r + 1) * rowBytes <= data.size(); ++r)
        std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + static_cast<std::size_t>(r) * locked.Pitch,
                    data.data() + static_cast<std::size_t>(r) * rowBytes, rowBytes);
    return texture->UnlockRect(face..., level);
}

HRESULT TextureFromPicture(IDirect3DDevice9* device, const Picture& p, IDirect3DTexture9** out) {
    // Both formats take four bytes per texel in the same order, so the picture's bytes can be
    // copied and halved unchanged either way.
    const D3DFORMAT format = p.alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    const UINT levels = FullChain(p.width, p.height);
    IDirect3DTexture9* texture = nullptr;
    HRESULT hr = device->CreateTexture(p.width, p.height, levels, 0, format, D3DPOOL_MANAGED, &texture, nullptr);
    if (FAILED(hr)) return hr;
    // A working copy, since each pass replaces it with the next smaller level and the picture is
    // const.
    std::vector<std::uint8_t> level = p.bgra;
    UINT w = p.width, h = p.height;
    for (UINT l = 0; l < levels && SUCCEEDED(hr); ++l) {
        hr = WriteLevel(texture, l, level, format, w, h);
        // Level l is written before it is halved, and the last one needs no successor. w and h
        // must shrink together with the data, as WriteLevel derives the row size from them.
        if (l + 1 < levels) {
            level = HalveBgra(level, w, h);
            w = std::max(1u, w / 2), h = std::max(1u, h / 2);
        }
    }
    // A partly filled texture is released here, and *out is set on success alone, so the caller
    // never has to clean up.
    if (FAILED(hr)) {
        texture->Release();
        return hr;
    }
    *out = texture;
    return D3D_OK;
}

// Takes the levels as the file has them and adds none. The shifted sizes are held at 1 because a
// short side runs out first: 8x2 at level 2 shifts to 2x0 and is written as 2x1.
HRESULT TextureFromDds(IDirect3DDevice9* device, const DdsImage& dds, IDirect3DTexture9** out) {
    IDirect3DTexture9* texture = nullptr;
    HRESULT hr = device->CreateTexture(dds.width, dds.height, dds.levels, 0, dds.format, D3DPOOL_MANAGED, &texture,
                                       nullptr);
    if (FAILED(hr)) return hr;
    for (UINT l = 0; l < dds.levels && SUCCEEDED(hr); ++l)
        hr = WriteLevel(texture, l, dds.Level(0, l), dds.format, std::max(1u, dds.width >> l),
                        std::max(1u, dds.height >> l));
    if (FAILED(hr)) {
        texture->Release();
        return hr;
    }
    *out = texture;
    return D3D_OK;
}

// A bitmap resource is a DIB: the file header that a BMP reader expects goes in front of it.
std::vector<unsigned char> WithFileHeader(Bytes dib) {
    std::vector<unsigned char> file;
    // The fields read below end at byte 36 of a 40-byte info header. Anything shorter gives an
    // empty file, which the caller passes on to the loader.
    if (dib.size() < 40) return file;
    DWORD headerSize, colorsUsed, compression;
    WORD bitCount;
    // Copied out with memcpy, as the bytes need not be aligned for a DWORD.
    std::memcpy(&headerSize, dib.data(), 4);
    std::memcpy(&bitCount, dib.data() + 14, 2);
    std::memcpy(&compression, dib.data() + 16, 4);
    std::memcpy(&colorsUsed, dib.data() + 32, 4);
    // Only a 40-byte header has its channel masks after it, three or four of four bytes each;
    // larger headers contain them, so nothing is added there.
    const DWORD masks = headerSize != 40 ? 0 : compression == 3 ? 12 : compression == 6 ? 16 : 0;   // bit fields
    // A colour count of zero means the full palette for 8 bits or fewer and none above. An 8-bit
    // image then has 256 entries, 1024 bytes, and its pixels start at 14 + 40 + 0 + 1024 = 1078.
    const DWORD palette = (colorsUsed ? colorsUsed : (bitCount <= 8 ? 1u << bitCount : 0u)) * 4;
    const DWORD size = static_cast<DWORD>(14 + dib.size()), offset = 14 + headerSize + masks + palette;
    // The resize fills with zeros, which leaves the reserved bytes 6 to 9 as the format wants
    // them.
    file.resize(14);
    file[0] = 'B', file[1] = 'M';
    std::memcpy(&file[2], &size, 4);
    std::memcpy(&file[10], &offset, 4);
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

std::string ResourceName(LPCSTR resource) {
    // An integer id travels in the pointer itself, so it has to be recognised before the pointer
    // is read as a string; id 101 becomes "resource 101".
    return IS_INTRESOURCE(resource) ? "resource " + std::to_string(reinterpret_cast<std::uintptr_t>(resource))
                                    : std::string("resource ") + resource;
}

// A refused picture goes to the log with its name and the reason.
HRESULT Refuse(const std::string& name, const std::string& why, HRESULT hr = D3DXERR_INVALIDDATA) {
    // Hands back the code it was given, so a caller can log and return in one statement.
    OutputDebugStringA(("D3DX: can't load " + name + ": " + why).c_str());
    return hr;
}

HRESULT LoadTexture(IDirect3DDevice9* device, Bytes bytes, const std::string& name, IDirect3DTexture9** texture) {
    if (!device || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // Looked up before decoding, so a hit costs neither a decode nor a new texture. The flag keeps
    // 2D textures and cube maps apart.
    if (IUnknown* shared = SharedTextures::Find(device, bytes, false)) {
        *texture = static_cast<Texture*>(shared);
        return D3D_OK;
    }
    std::string why;
    HRESULT hr = D3D_OK;
    if (IsDds(bytes)) {
        DdsImage dds;
        if (!ReadDds(bytes, &dds, &why)) return Refuse(name, why);
        if (dds.cube) return Refuse(name, "a cube map is not a 2D texture");
        hr = TextureFromDds(device, dds, texture);
    } else {
        Picture picture;
        bool read = false;
        // The installed source is asked first. If it returns false the picture is not its own and
        // ReadPicture decodes it; if it returns true its verdict in `read` stands, and a refusal
        // is not tried again.
        if (!g_decodedPictures || !g_decodedPictures(bytes, &picture, &read, &why)) read = ReadPicture(bytes, &picture, &why);
        if (!read) return Refuse(name, why);
        hr = TextureFromPicture(device, picture, texture);
    }
    if (FAILED(hr)) return Refuse(name, "the device made no texture of it", hr);
    // The downcast relies on the device creating its textures as this namespace's Texture.
    auto* made = static_cast<Texture*>(*texture);
    // Reached only with a fully written texture, so a failed load is never shared.
    SharedTextures::Remember(bytes, false, made, static_cast<IDirect3DTexture9*>(made));
    return D3D_OK;
}

HRESULT LoadCube(IDirect3DDevice9* device, Bytes bytes, const std::string& name, IDirect3DCubeTexture9** cube) {
    if (!device || !cube) return D3DERR_INVALIDCALL;
    *cube = nullptr;
    if (IUnknown* shared = SharedTextures::Find(device, bytes, true)) {
        *cube = static_cast<CubeTexture*>(shared);
        return D3D_OK;
    }
    DdsImage dds;
    // The initial text is the reason for files that are not DDS; for a DDS file that can't be
    // read, ReadDds is given the string to state its own.
    std::string why = "only a DDS file holds a cube map";
    if (IsDds(bytes) && !ReadDds(bytes, &dds, &why)) return Refuse(name, why);
    if (!IsDds(bytes)) return Refuse(name, why);
    if (!dds.cube) return Refuse(name, "a 2D texture is not a cube map");
    // One level of plain texels: the rest of the chain is made here, as for pictures.
    const bool makeChain = dds.levels == 1 && (dds.format == D3DFMT_X8R8G8B8 || dds.format == D3DFMT_A8R8G8B8);
    const UINT levels = makeChain ? FullChain(dds.width, dds.height) : dds.levels;
    IDirect3DCubeTexture9* texture = nullptr;
    // Faces are square, so the width alone gives the edge length.
    HRESULT hr = device->CreateCubeTexture(dds.width, levels, 0, dds.format, D3DPOOL_MANAGED, &texture, nullptr);
    if (FAILED(hr)) return Refuse(name, "the device made no cube texture of it", hr);
    // Faces are taken in the order of D3DCUBEMAP_FACES, whose values run from 0 to 5, and the DDS
    // is indexed by the same number.
    for (UINT f = 0; f < 6 && SUCCEEDED(hr); ++f) {
        const auto face = static_cast<D3DCUBEMAP_FACES>(f);
        std::vector<std::uint8_t> level = dds.Level(f, 0);
        UINT edge = dds.width;
        for (UINT l = 0; l < levels && SUCCEEDED(hr); ++l) {
            // Stored levels are fetched one by one; in a made chain `level` already holds the
            // halved texels from the previous pass. The edge shrinks in both cases.
            if (!makeChain && l > 0) level = dds.Level(f, l);
            hr = WriteLevel(texture, l, level, dds.format, edge, edge, face);
            if (makeChain && l + 1 < levels) level = HalveBgra(level, edge, edge);
            edge = std::max(1u, edge / 2);
        }
    }
    if (FAILED(hr)) {
        // *cube is still null from the start of the function, so the caller sees no half-filled
        // texture.
        texture->Release();
        return Refuse(name, "the device made no cube texture of it", hr);
    }
    auto* made = static_cast<CubeTexture*>(texture);
    SharedTextures::Remember(bytes, true, made, static_cast<IDirect3DCubeTexture9*>(made));
    *cube = texture;
    return D3D_OK;
}

// A view, not a copy: the caller's memory must stay valid for as long as the result is used.
Bytes AsBytes(const void* data, UINT size) { return {static_cast<const unsigned char*>(data), size}; }

}  // namespace

// Passing null goes back to ReadPicture alone. The pointer is not synchronised, so set it on the
// thread that loads.
void SetDecodedPictureSource(DecodedPictureSource source) { g_decodedPictures = source; }

}  // namespace platform::gfx

using namespace platform::gfx;

// Reads the whole picture, as the loader does, so that the two cannot disagree about a file.
HRESULT D3DXGetImageInfoFromFileInMemory(const void* srcData, UINT srcDataSize, D3DXIMAGE_INFO* info) {
    if (!srcData || !info) return D3DERR_INVALIDCALL;
    const Bytes bytes = AsBytes(srcData, srcDataSize);
    // Filled in a local and copied out at the end, so *info stays untouched when the data is
    // refused.
    D3DXIMAGE_INFO i{};
    i.Depth = 1;
    i.ImageFileFormat = PictureFileFormat(bytes);
    if (i.ImageFileFormat == D3DXIFF_DDS) {
        DdsImage dds;
        if (!ReadDds(bytes, &dds, nullptr)) return D3DXERR_INVALIDDATA;
        i.Width = dds.width, i.Height = dds.height, i.MipLevels = dds.levels, i.Format = dds.format;
        i.ResourceType = dds.cube ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE;
    } else {
        Picture picture;
        if (!ReadPicture(bytes, &picture, nullptr)) return D3DXERR_INVALIDDATA;
        // Describes the file, not the texture: MipLevels is 1 here, although TextureFromPicture
        // builds a full chain. The format follows the same alpha rule as there.
        i.Width = picture.width, i.Height = picture.height, i.MipLevels = 1;
        i.Format = picture.alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        i.ResourceType = D3DRTYPE_TEXTURE;
    }
    *info = i;
    return D3D_OK;
}

HRESULT D3DXGetImageInfoFromFileA(LPCSTR srcFile, D3DXIMAGE_INFO* info) {
    if (!info) return D3DERR_INVALIDCALL;
    const auto bytes = ReadWholeFile(srcFile);
    // A file that can't be read gives D3DERR_NOTAVAILABLE, which callers can tell from
    // D3DXERR_INVALIDDATA for contents that don't decode.
    if (!bytes) return D3DERR_NOTAVAILABLE;
    return D3DXGetImageInfoFromFileInMemory(bytes->data(), static_cast<UINT>(bytes->size()), info);
}

HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, const void* srcData, UINT srcDataSize,
                                          IDirect3DTexture9** texture) {
    if (!srcData) return D3DERR_INVALIDCALL;
    return LoadTexture(device, AsBytes(srcData, srcDataSize), "picture in memory", texture);
}

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9* device, LPCSTR srcFile, IDirect3DTexture9** texture) {
    // Cleared here as well as in LoadTexture, because a missing file returns before that is
    // reached.
    if (texture) *texture = nullptr;
    const auto bytes = ReadWholeFile(srcFile);
    // A null name is replaced before it becomes a std::string, which can't be built from a null
    // pointer.
    if (!bytes) return Refuse(srcFile ? srcFile : "(null)", "no such file", D3DERR_NOTAVAILABLE);
    return LoadTexture(device, *bytes, srcFile, texture);
}

HRESULT D3DXCreateTextureFromResourceA(IDirect3DDevice9* device, HMODULE srcModule, LPCSTR srcResource,
                                       IDirect3DTexture9** texture) {
    if (texture) *texture = nullptr;
    // Raw data is tried first, being a complete picture file. A bitmap resource lacks its file
    // header, so it is rebuilt in memory before it takes the same route.
    if (const auto data = FindResource(srcModule, srcResource, RT_RCDATA))
        return LoadTexture(device, *data, ResourceName(srcResource), texture);
    if (const auto dib = FindResource(srcModule, srcResource, RT_BITMAP)) {
        const std::vector<unsigned char> file = WithFileHeader(*dib);
        return LoadTexture(device, file, ResourceName(srcResource), texture);
    }
    // A missing resource reports Refuse's default, D3DXERR_INVALIDDATA, unlike a missing file.
    return Refuse(ResourceName(srcResource), "no such resource");
}

HRESULT D3DXCreateCubeTextureFromFileInMemory(IDirect3DDevice9* device, const void* srcData, UINT srcDataSize,
                                              IDirect3DCubeTexture9** cube) {
    if (!srcData) return D3DERR_INVALIDCALL;
    return LoadCube(device, AsBytes(srcData, srcDataSize), "picture in memory", cube);
}

HRESULT D3DXCreateCubeTextureFromFileA(IDirect3DDevice9* device, LPCSTR srcFile, IDirect3DCubeTexture9** cube) {
    if (cube) *cube = nullptr;
    const auto bytes = ReadWholeFile(srcFile);
    if (!bytes) return Refuse(srcFile ? srcFile : "(null)", "no such file", D3DERR_NOTAVAILABLE);
    return LoadCube(device, *bytes, srcFile, cube);
}

HRESULT D3DXCreateCubeTextureFromResourceA(IDirect3DDevice9* device, HMODULE srcModule, LPCSTR srcResource,
                                           IDirect3DCubeTexture9** cube) {
    if (cube) *cube = nullptr;
    // Bitmap resources are not tried: LoadCube accepts nothing but DDS, which a DIB can't be.
    const auto data = FindResource(srcModule, srcResource, RT_RCDATA);
    if (!data) return Refuse(ResourceName(srcResource), "no such resource");
    return LoadCube(device, *data, ResourceName(srcResource), cube);
}
