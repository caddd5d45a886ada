// Textures loaded from the same bytes on the same device are one texture. The production loads its bump
// maps, environment cubes and overlays once per object that uses them; nothing ever writes into a loaded
// picture, so each copy after the first would only cost memory (twice: CPU copy and GL storage).
// Textures made with CreateTexture are never shared. A loaded texture keeps no CPU copy once in GL: a lock
// reads it back.
#pragma once
#include <span>

#include "platform/gfx/D3D9.h"

namespace platform::gfx {

class TextureStore;

class SharedTextures {
public:
    using Bytes = std::span<const unsigned char>;

    // The live texture loaded from `bytes` on `device`, with a reference added for the caller; or null.
    static IUnknown* Find(IDirect3DDevice9* device, Bytes bytes, bool bCube);
    // Records a texture just loaded from `bytes` and hands its texels to GL; it is forgotten when it is
    // destroyed.
    static void Remember(Bytes bytes, bool bCube, TextureStore* store, IUnknown* texture);
    // Called by a shared texture's destructor.
    static void Forget(const TextureStore* store);
};

}  // namespace platform::gfx
