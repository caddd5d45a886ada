#include "platform/gfx/ImageLoader.h"

#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gfx/Dds.h"
#include "platform/gfx/SharedTextures.h"
#include "platform/gfx/Texture.h"

namespace platform::gfx {

namespace {

using Bytes = std::span<const unsigned char>;

D3DXIMAGE_FILEFORMAT FileFormat(Bytes b) {
    if (IsDds(b)) return D3DXIFF_DDS;
    if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return D3DXIFF_BMP;
    if (b.size() >= 4 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') return D3DXIFF_PNG;
    if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xD8) return D3DXIFF_JPG;
    if (b.size() >= 2 && b[0] == 'P' && (b[1] == '5' || b[1] == '6')) return D3DXIFF_PPM;
    return D3DXIFF_TGA;   // stb_image tells TGA by trying it
}

UINT FullChain(UINT w, UINT h) {
    UINT n = 1;
    while (w > 1 || h > 1) w = std::max(1u, w / 2), h = std::max(1u, h / 2), ++n;
    return n;
}

// The next mip level of a 32-bit picture: each texel the mean of (up to) four, per channel.
std::vector<std::uint8_t> HalveBgra(const std::vector<std::uint8_t>& src, UINT w, UINT h) {
    const UINT nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
    std::vector<std::uint8_t> dst(static_cast<std::size_t>(nw) * nh * 4);
    for (UINT y = 0; y < nh; ++y) {
        const UINT y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
        for (UINT x = 0; x < nw; ++x) {
            const UINT x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
            for (UINT c = 0; c < 4; ++c) {
                const unsigned sum = src[(static_cast<std::size_t>(y0) * w + x0) * 4 + c] +
                                     src[(static_cast<std::size_t>(y0) * w + x1) * 4 + c] +
                                     src[(static_cast<std::size_t>(y1) * w + x0) * 4 + c] +
                                     src[(static_cast<std::size_t>(y1) * w + x1) * 4 + c];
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
    const HRESULT hr = texture->LockRect(face..., level, &locked, nullptr, 0);
    if (FAILED(hr)) return hr;
    const UINT rowBytes = RowPitch(*info, width), rows = RowCount(*info, height);
    for (UINT r = 0; r < rows && static_cast<std::size_t>(r + 1) * rowBytes <= data.size(); ++r)
        std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + static_cast<std::size_t>(r) * locked.Pitch,
                    data.data() + static_cast<std::size_t>(r) * rowBytes, rowBytes);
    return texture->UnlockRect(face..., level);
}

// A decoded picture as BGRA rows (D3D's A8R8G8B8 in memory), top row first.
struct Picture {
    UINT width = 0, height = 0;
    bool alpha = false;
    std::vector<std::uint8_t> bgra;
};

constexpr int kMaxEdge = 8192;   // the device's largest texture

std::uint32_t Le(Bytes b, std::size_t at, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
}

// True when a BMP or TGA header promises more pixel bytes than the file can hold even at its densest:
// stb_image would read the missing ones as zeros and make a picture of nothing, however large.
bool PromisesMoreThanItHolds(Bytes b, UINT width, UINT height) {
    const std::uint64_t pixels = std::uint64_t{width} * height;
    std::uint64_t least = 0;
    if (FileFormat(b) == D3DXIFF_BMP) {
        if (b.size() < 34) return true;   // not even the whole header
        const std::uint32_t bits = Le(b, 28, 2), compression = Le(b, 30, 4);
        if (compression == 0 || compression == 3)   // plain rows, each padded to 4 bytes
            least = (std::uint64_t{width} * bits + 31) / 32 * 4 * height;
        else if (compression == 1 || compression == 2)   // run lengths: two bytes give at most 255 pixels
            least = pixels / 255 * 2;
    } else if (FileFormat(b) == D3DXIFF_TGA && b.size() >= 18) {
        const std::uint32_t type = b[2], bytesPerPixel = (b[16] + 7u) / 8;
        if (type >= 1 && type <= 3) least = pixels * bytesPerPixel;
        else if (type >= 9 && type <= 11) least = pixels / 128;   // a run packet is at least one byte
    }
    return b.size() < least;
}

bool Decode(Bytes bytes, Picture* picture) {
    int w = 0, h = 0, n = 0;
    // A few bytes can promise gigabytes of pixels: look at the size before decoding.
    if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n)) return false;
    w = std::abs(w), h = std::abs(h);   // a top-down BMP reports its height negative
    if (w > kMaxEdge || h > kMaxEdge || PromisesMoreThanItHolds(bytes, static_cast<UINT>(w), static_cast<UINT>(h)))
        return false;
    stbi_uc* rgba = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
    if (!rgba) return false;
    picture->width = static_cast<UINT>(w);
    picture->height = static_cast<UINT>(h);
    picture->alpha = n == 2 || n == 4;
    picture->bgra.assign(rgba, rgba + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(rgba);
    for (std::size_t i = 0; i < picture->bgra.size(); i += 4) std::swap(picture->bgra[i], picture->bgra[i + 2]);
    return true;
}

HRESULT TextureFromPicture(IDirect3DDevice9* device, const Picture& p, IDirect3DTexture9** out) {
    const D3DFORMAT format = p.alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    const UINT levels = FullChain(p.width, p.height);
    IDirect3DTexture9* texture = nullptr;
    HRESULT hr = device->CreateTexture(p.width, p.height, levels, 0, format, D3DPOOL_MANAGED, &texture, nullptr);
    if (FAILED(hr)) return hr;
    std::vector<std::uint8_t> level = p.bgra;
    UINT w = p.width, h = p.height;
    for (UINT l = 0; l < levels && SUCCEEDED(hr); ++l) {
        hr = WriteLevel(texture, l, level, format, w, h);
        if (l + 1 < levels) {
            level = HalveBgra(level, w, h);
            w = std::max(1u, w / 2), h = std::max(1u, h / 2);
        }
    }
    if (FAILED(hr)) {
        texture->Release();
        return hr;
    }
    *out = texture;
    return D3D_OK;
}

HRESULT TextureFromDds(IDirect3DDevice9* device, const DdsImage& dds, IDirect3DTexture9** out) {
    if (dds.cube) return D3DXERR_INVALIDDATA;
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

// A bitmap resource is a DIB: the file header that stb_image expects goes in front of it.
std::vector<unsigned char> WithFileHeader(Bytes dib) {
    std::vector<unsigned char> file;
    if (dib.size() < 40) return file;
    DWORD headerSize, colorsUsed;
    WORD bitCount;
    std::memcpy(&headerSize, dib.data(), 4);
    std::memcpy(&bitCount, dib.data() + 14, 2);
    std::memcpy(&colorsUsed, dib.data() + 32, 4);
    const DWORD palette = (colorsUsed ? colorsUsed : (bitCount <= 8 ? 1u << bitCount : 0u)) * 4;
    const DWORD size = static_cast<DWORD>(14 + dib.size()), offset = 14 + headerSize + palette;
    file.resize(14);
    file[0] = 'B', file[1] = 'M';
    std::memcpy(&file[2], &size, 4);
    std::memcpy(&file[10], &offset, 4);
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

}  // namespace

}  // namespace platform::gfx

using namespace platform::gfx;

HRESULT D3DXGetImageInfoFromFileInMemory(const void* srcData, UINT srcDataSize, D3DXIMAGE_INFO* info) {
    if (!srcData || !info) return D3DERR_INVALIDCALL;
    const Bytes bytes(static_cast<const unsigned char*>(srcData), srcDataSize);
    D3DXIMAGE_INFO i{};
    i.Depth = 1;
    i.ImageFileFormat = FileFormat(bytes);
    if (i.ImageFileFormat == D3DXIFF_DDS) {
        DdsImage dds;
        if (!ReadDds(bytes, &dds, nullptr)) return D3DXERR_INVALIDDATA;
        i.Width = dds.width, i.Height = dds.height, i.MipLevels = dds.levels, i.Format = dds.format;
        i.ResourceType = dds.cube ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE;
    } else {
        int w = 0, h = 0, n = 0;
        if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n)) return D3DXERR_INVALIDDATA;
        i.Width = static_cast<UINT>(w), i.Height = static_cast<UINT>(h), i.MipLevels = 1;
        i.Format = n == 2 || n == 4 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        i.ResourceType = D3DRTYPE_TEXTURE;
    }
    *info = i;
    return D3D_OK;
}

HRESULT D3DXGetImageInfoFromFileA(LPCSTR srcFile, D3DXIMAGE_INFO* info) {
    if (!info) return D3DERR_INVALIDCALL;
    const auto bytes = ReadWholeFile(srcFile);
    if (!bytes) return D3DERR_NOTAVAILABLE;
    return D3DXGetImageInfoFromFileInMemory(bytes->data(), static_cast<UINT>(bytes->size()), info);
}

HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, const void* srcData, UINT srcDataSize,
                                          IDirect3DTexture9** texture) {
    if (!device || !srcData || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    const Bytes bytes(static_cast<const unsigned char*>(srcData), srcDataSize);
    if (IUnknown* shared = SharedTextures::Find(device, bytes, false)) {
        *texture = static_cast<Texture*>(shared);
        return D3D_OK;
    }
    HRESULT hr = D3DXERR_INVALIDDATA;
    if (IsDds(bytes)) {
        DdsImage dds;
        if (ReadDds(bytes, &dds, nullptr)) hr = TextureFromDds(device, dds, texture);
    } else {
        Picture picture;
        if (Decode(bytes, &picture)) hr = TextureFromPicture(device, picture, texture);
    }
    if (SUCCEEDED(hr)) {
        auto* made = static_cast<Texture*>(*texture);
        SharedTextures::Remember(bytes, false, made, static_cast<IDirect3DTexture9*>(made));
    }
    return hr;
}

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9* device, LPCSTR srcFile, IDirect3DTexture9** texture) {
    if (texture) *texture = nullptr;
    const auto bytes = ReadWholeFile(srcFile);
    if (!bytes) return D3DERR_NOTAVAILABLE;
    return D3DXCreateTextureFromFileInMemory(device, bytes->data(), static_cast<UINT>(bytes->size()), texture);
}

HRESULT D3DXCreateTextureFromResourceA(IDirect3DDevice9* device, HMODULE srcModule, LPCSTR srcResource,
                                       IDirect3DTexture9** texture) {
    if (texture) *texture = nullptr;
    if (const auto data = FindResource(srcModule, srcResource, RT_RCDATA))
        return D3DXCreateTextureFromFileInMemory(device, data->data(), static_cast<UINT>(data->size()), texture);
    if (const auto dib = FindResource(srcModule, srcResource, RT_BITMAP)) {
        const std::vector<unsigned char> file = WithFileHeader(*dib);
        return D3DXCreateTextureFromFileInMemory(device, file.data(), static_cast<UINT>(file.size()), texture);
    }
    return D3DXERR_INVALIDDATA;
}

HRESULT D3DXCreateCubeTextureFromFileInMemory(IDirect3DDevice9* device, const void* srcData, UINT srcDataSize,
                                              IDirect3DCubeTexture9** cube) {
    if (!device || !srcData || !cube) return D3DERR_INVALIDCALL;
    *cube = nullptr;
    const Bytes bytes(static_cast<const unsigned char*>(srcData), srcDataSize);
    if (IUnknown* shared = SharedTextures::Find(device, bytes, true)) {
        *cube = static_cast<CubeTexture*>(shared);
        return D3D_OK;
    }
    DdsImage dds;
    if (!ReadDds(Bytes(static_cast<const unsigned char*>(srcData), srcDataSize), &dds, nullptr) || !dds.cube)
        return D3DXERR_INVALIDDATA;
    // One level of plain texels: the rest of the chain is made here, as for pictures.
    const bool makeChain = dds.levels == 1 && (dds.format == D3DFMT_X8R8G8B8 || dds.format == D3DFMT_A8R8G8B8);
    const UINT levels = makeChain ? FullChain(dds.width, dds.height) : dds.levels;
    IDirect3DCubeTexture9* texture = nullptr;
    HRESULT hr = device->CreateCubeTexture(dds.width, levels, 0, dds.format, D3DPOOL_MANAGED, &texture, nullptr);
    if (FAILED(hr)) return hr;
    for (UINT f = 0; f < 6 && SUCCEEDED(hr); ++f) {
        const auto face = static_cast<D3DCUBEMAP_FACES>(f);
        std::vector<std::uint8_t> level = dds.Level(f, 0);
        UINT edge = dds.width;
        for (UINT l = 0; l < levels && SUCCEEDED(hr); ++l) {
            if (!makeChain && l > 0) level = dds.Level(f, l);
            hr = WriteLevel(texture, l, level, dds.format, edge, edge, face);
            if (makeChain && l + 1 < levels) level = HalveBgra(level, edge, edge);
            edge = std::max(1u, edge / 2);
        }
    }
    if (FAILED(hr)) {
        texture->Release();
        return hr;
    }
    auto* made = static_cast<CubeTexture*>(texture);
    SharedTextures::Remember(bytes, true, made, static_cast<IDirect3DCubeTexture9*>(made));
    *cube = texture;
    return D3D_OK;
}

HRESULT D3DXCreateCubeTextureFromFileA(IDirect3DDevice9* device, LPCSTR srcFile, IDirect3DCubeTexture9** cube) {
    if (cube) *cube = nullptr;
    const auto bytes = ReadWholeFile(srcFile);
    if (!bytes) return D3DERR_NOTAVAILABLE;
    return D3DXCreateCubeTextureFromFileInMemory(device, bytes->data(), static_cast<UINT>(bytes->size()), cube);
}

HRESULT D3DXCreateCubeTextureFromResourceA(IDirect3DDevice9* device, HMODULE srcModule, LPCSTR srcResource,
                                           IDirect3DCubeTexture9** cube) {
    if (cube) *cube = nullptr;
    const auto data = FindResource(srcModule, srcResource, RT_RCDATA);
    if (!data) return D3DXERR_INVALIDDATA;
    return D3DXCreateCubeTextureFromFileInMemory(device, data->data(), static_cast<UINT>(data->size()), cube);
}
