// The picture loader on arbitrary bytes, as a file picture and as a cube map: information, a texture with
// its mip chain, or a failure code; never a crash. The information call and the loader agree: what the
// one takes, the other takes, at the same size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzDevice.h"
#include "platform/gfx/ImageLoader.h"
#include "platform/win/Platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IDirect3DDevice9* device = fuzz::Device();
    // Every refusal is reported; a million of them on stderr would only slow the run.
    static const bool quiet = (platform::win::SetDebugOutput([](const char*) {}), true);
    (void)quiet;
    D3DXIMAGE_INFO info{};
    const bool known = SUCCEEDED(D3DXGetImageInfoFromFileInMemory(data, static_cast<UINT>(size), &info));
    IDirect3DTexture9* texture = nullptr;
    const bool loaded = SUCCEEDED(D3DXCreateTextureFromFileInMemory(device, data, static_cast<UINT>(size), &texture));
    if (known && info.ResourceType == D3DRTYPE_TEXTURE && !loaded) std::abort();
    if (!known && loaded) std::abort();
    if (texture) {
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        if (desc.Width != info.Width || desc.Height != info.Height || desc.Format != info.Format) std::abort();
        texture->Release();
    }
    IDirect3DCubeTexture9* cube = nullptr;
    const bool cubeLoaded = SUCCEEDED(D3DXCreateCubeTextureFromFileInMemory(device, data, static_cast<UINT>(size), &cube));
    if (cubeLoaded != (known && info.ResourceType == D3DRTYPE_CUBETEXTURE)) std::abort();
    if (cube) cube->Release();
    return 0;
}
