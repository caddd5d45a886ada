// The picture loader on arbitrary bytes, as a file picture and as a cube map: information, a texture with
// its mip chain, or a failure code; never a crash.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzDevice.h"
#include "platform/gfx/ImageLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IDirect3DDevice9* device = fuzz::Device();
    D3DXIMAGE_INFO info{};
    if (FAILED(D3DXGetImageInfoFromFileInMemory(data, static_cast<UINT>(size), &info))) return 0;
    IDirect3DTexture9* texture = nullptr;
    if (SUCCEEDED(D3DXCreateTextureFromFileInMemory(device, data, static_cast<UINT>(size), &texture))) texture->Release();
    IDirect3DCubeTexture9* cube = nullptr;
    if (SUCCEEDED(D3DXCreateCubeTextureFromFileInMemory(device, data, static_cast<UINT>(size), &cube))) cube->Release();
    return 0;
}
