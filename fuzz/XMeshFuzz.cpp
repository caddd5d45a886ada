// The X mesh loader on arbitrary bytes, followed by what the program does with a loaded mesh: its
// declaration, the clone into the tangent-frame layout with tangents, adjacency and the vertex-cache
// reordering.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "fuzz/FuzzDevice.h"
#include "fx/TangentFrame.h"
#include "platform/gfx/Mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IDirect3DDevice9* device = fuzz::Device();
    ID3DXBuffer* materials = nullptr;
    DWORD numMaterials = 0;
    ID3DXMesh* mesh = nullptr;
    if (FAILED(D3DXLoadMeshFromXInMemory(data, static_cast<DWORD>(size), D3DXMESH_SYSTEMMEM, device, nullptr,
                                         &materials, nullptr, &numMaterials, &mesh)))
        return 0;
    if (materials) {
        const auto* m = static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer());
        volatile std::size_t named = 0;
        for (DWORD i = 0; i < numMaterials; ++i)
            if (m[i].pTextureFilename) named = named + std::char_traits<char>::length(m[i].pTextureFilename);
        materials->Release();
    }
    D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE] = {};
    mesh->GetDeclaration(declaration);
    ID3DXMesh* clone = nullptr;
    if (SUCCEEDED(mesh->CloneMesh(0, g_TangentFrameDecl, device, &clone))) {
        D3DXComputeTangent(clone, 0, 0, 0, 1, nullptr);
        std::vector<DWORD> adjacency(static_cast<std::size_t>(clone->GetNumFaces()) * 3);
        clone->GenerateAdjacency(1e-6f, adjacency.data());
        clone->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, adjacency.data(), nullptr, nullptr, nullptr);
        clone->Release();
    }
    mesh->Release();
    return 0;
}
