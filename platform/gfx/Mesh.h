// D3DX meshes: X files (read by XFileReader) made into one indexed triangle mesh (left-handed, as the file
// has it, frame transforms applied), one subset per material in the file's order; cloning into another vertex
// layout, tangent frames, adjacency and vertex-cache optimisation through meshoptimizer.
// The mesh keeps its vertices, 32-bit indices and face attributes in memory and mirrors them into device
// buffers when it is next drawn after a change.
#pragma once
#include "platform/gfx/D3DXBuffer.h"

#include <cstddef>
#include <vector>

constexpr UINT MAX_FVF_DECL_SIZE = MAXD3DDECLLENGTH + 1;   // elements, the end marker included

// Mesh options. This mesh always stores 32-bit indices, and says so in GetOptions.
constexpr DWORD D3DXMESH_32BIT = 0x001;
constexpr DWORD D3DXMESH_DONOTCLIP = 0x002;
constexpr DWORD D3DXMESH_VB_SYSTEMMEM = 0x010;
constexpr DWORD D3DXMESH_VB_MANAGED = 0x020;
constexpr DWORD D3DXMESH_IB_SYSTEMMEM = 0x100;
constexpr DWORD D3DXMESH_IB_MANAGED = 0x200;
constexpr DWORD D3DXMESH_SYSTEMMEM = D3DXMESH_VB_SYSTEMMEM | D3DXMESH_IB_SYSTEMMEM;
constexpr DWORD D3DXMESH_MANAGED = D3DXMESH_VB_MANAGED | D3DXMESH_IB_MANAGED;

// OptimizeInplace flags. VERTEXCACHE and STRIPREORDER imply ATTRSORT and COMPACT.
constexpr DWORD D3DXMESHOPT_COMPACT = 0x01000000;
constexpr DWORD D3DXMESHOPT_ATTRSORT = 0x02000000;
constexpr DWORD D3DXMESHOPT_VERTEXCACHE = 0x04000000;
constexpr DWORD D3DXMESHOPT_STRIPREORDER = 0x08000000;
constexpr DWORD D3DXMESHOPT_IGNOREVERTS = 0x10000000;

constexpr DWORD D3DX_DEFAULT = 0xFFFFFFFFu;
constexpr DWORD UNUSED32 = 0xFFFFFFFFu;   // no neighbour across this edge

struct D3DXMATERIAL {
    D3DMATERIAL9 MatD3D;      // Ambient is zero: the X file's material has none
    LPSTR pTextureFilename;   // as the file writes it, or null
};

struct D3DXATTRIBUTERANGE {
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
};

struct ID3DXMesh : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    // Draws the faces whose attribute is `attribId`, with the mesh's vertex format, stream and indices
    // set on the device (they stay set).
    virtual HRESULT DrawSubset(DWORD attribId) = 0;
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetFVF() = 0;   // 0 when the layout has no FVF equivalent
    virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE]) = 0;
    virtual DWORD GetNumBytesPerVertex() = 0;
    virtual DWORD GetOptions() = 0;
    // A copy in another vertex layout: components of equal usage and usage index are carried over
    // (converted between float types and D3DCOLOR); the others start as zeros.
    virtual HRESULT CloneMesh(DWORD options, const D3DVERTEXELEMENT9* declaration, IDirect3DDevice9* device,
                              ID3DXMesh** cloneMesh) = 0;
    virtual HRESULT LockVertexBuffer(DWORD flags, LPVOID* data) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    virtual HRESULT LockIndexBuffer(DWORD flags, LPVOID* data) = 0;   // 32-bit indices
    virtual HRESULT UnlockIndexBuffer() = 0;
    virtual HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) = 0;
    virtual HRESULT UnlockAttributeBuffer() = 0;
    // Runs of consecutive faces with one attribute, in face order; with table null, their count only.
    virtual HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) = 0;
    // Three entries per face: the face across each edge (vertices within epsilon are one), or UNUSED32.
    virtual HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency) = 0;
    virtual HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                                    LPD3DXBUFFER* vertexRemap) = 0;
};
using LPD3DXMESH = ID3DXMesh*;

// Loads every mesh of an X file (text, binary or MSZIP-compressed binary) into one mesh. The materials
// buffer holds numMaterials D3DXMATERIAL records; subset i is drawn with material i. Effect instances
// are not read: *effectInstances, when asked for, is null.
HRESULT D3DXLoadMeshFromXInMemory(const void* memory, DWORD sizeOfMemory, DWORD options, IDirect3DDevice9* device,
                                  LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials, LPD3DXBUFFER* effectInstances,
                                  DWORD* numMaterials, LPD3DXMESH* mesh);
HRESULT D3DXLoadMeshFromXResource(HMODULE module, LPCSTR name, LPCSTR type, DWORD options, IDirect3DDevice9* device,
                                  LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials, LPD3DXBUFFER* effectInstances,
                                  DWORD* numMaterials, LPD3DXMESH* mesh);

// Tangents and binormals from texture coordinate set `texStage` into the TANGENT element of usage index
// `tangentIndex` and the BINORMAL element of `binormIndex` (D3DX_DEFAULT: none), both made unit length
// and perpendicular to the normal. Texture wrapping and adjacency are not looked at.
HRESULT D3DXComputeTangent(ID3DXMesh* mesh, DWORD texStage, DWORD tangentIndex, DWORD binormIndex, DWORD wrap,
                           const DWORD* adjacency);

namespace platform::gfx {
// A mesh of `vertices` zeroed vertices in the layout of `declaration` (with its end marker) and `faces`
// zeroed faces, for the readers and generators of meshes to fill through its locks.
ID3DXMesh* NewMesh(IDirect3DDevice9* device, DWORD options, std::vector<D3DVERTEXELEMENT9> declaration, DWORD vertices,
                   DWORD faces);
// Meshes alive in the process now, whatever their device: what a teardown left behind.
std::size_t LiveMeshCount();
}  // namespace platform::gfx
