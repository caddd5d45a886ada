// D3DX picture loading: BMP, PNG, JPEG, TGA (Picture.h) and DDS (Dds.h) into managed textures, pictures
// with a full chain of box-filtered mip levels; DDS cube maps. A picture that is refused is named, with
// the reason, through OutputDebugStringA.
#pragma once
#include "platform/gfx/D3DXBuffer.h"

enum D3DXIMAGE_FILEFORMAT : DWORD {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
    D3DXIFF_PPM = 5,
    D3DXIFF_DIB = 6,
};

struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;                      // the texture format the picture loads into
    D3DRESOURCETYPE ResourceType;          // D3DRTYPE_TEXTURE, or D3DRTYPE_CUBETEXTURE for a DDS cube map
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

HRESULT D3DXGetImageInfoFromFileA(LPCSTR srcFile, D3DXIMAGE_INFO* srcInfo);
HRESULT D3DXGetImageInfoFromFileInMemory(const void* srcData, UINT srcDataSize, D3DXIMAGE_INFO* srcInfo);

// 2D textures: the picture's own size, A8R8G8B8 when it has alpha, X8R8G8B8 otherwise (DDS keeps its format,
// BC4/BC5/BC7/BC6H expanded).
HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9* device, LPCSTR srcFile, IDirect3DTexture9** texture);
HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, const void* srcData, UINT srcDataSize,
                                          IDirect3DTexture9** texture);
// From an RT_RCDATA resource (the file's bytes) or else an RT_BITMAP resource (a DIB without file header).
HRESULT D3DXCreateTextureFromResourceA(IDirect3DDevice9* device, HMODULE srcModule, LPCSTR srcResource,
                                       IDirect3DTexture9** texture);

// Cube textures from DDS cube maps, with the file's mip levels (a full chain when the file has one level
// of an uncompressed format).
HRESULT D3DXCreateCubeTextureFromFileA(IDirect3DDevice9* device, LPCSTR srcFile, IDirect3DCubeTexture9** cube);
HRESULT D3DXCreateCubeTextureFromFileInMemory(IDirect3DDevice9* device, const void* srcData, UINT srcDataSize,
                                              IDirect3DCubeTexture9** cube);
HRESULT D3DXCreateCubeTextureFromResourceA(IDirect3DDevice9* device, HMODULE srcModule, LPCSTR srcResource,
                                           IDirect3DCubeTexture9** cube);
