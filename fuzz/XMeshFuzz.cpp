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

// Assimp sizes its arrays from counts in the file; a count of four billion asks for tens of gigabytes.
// In the program that is a std::bad_alloc, which Assimp catches and reports as a failed read. Under
// AddressSanitizer operator new cannot throw, it aborts: here it throws again, on top of the sanitizer's
// malloc (which returns null for an impossible size instead of aborting). Above 1 GiB, far beyond any
// mesh the program carries, counts as exhausted memory, so the fuzzer's memory limit stays for our code.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
void* operator new(std::size_t size) {
    constexpr std::size_t kExhausted = std::size_t{1} << 30;
    if (size < kExhausted)
        if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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
