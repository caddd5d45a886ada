/*
 * Loads an X-file mesh with its materials and textures, can rework its vertex layout and face
 * order, and draws it subset by subset. The material and texture arrays share one index, which is
 * also the subset number given to DrawSubset. Loading comes first: the later steps return at once
 * while m_pMesh is null. CreateMeshTangents may replace the mesh object, so a pointer to it taken
 * earlier must not be kept.
 */
#include "render/Mesh.h"

#include <string>

#include "core/Log.h"
#include "core/Registry.h"
#include "platform/res/Names.h"
#include "render/D3DX.h"

CMesh::CMesh() : m_pMesh(nullptr), m_pMaterials(nullptr), m_dwNumMaterials(0), m_ppTextures(nullptr) {}

CMesh::~CMesh() {
    // Deleting the array frees only the pointers, so each texture reference has to be released
    // first.
    for (DWORD i = 0; m_ppTextures && i < m_dwNumMaterials; ++i)
        if (m_ppTextures[i]) m_ppTextures[i]->Release();
    delete[] m_ppTextures;
    delete[] m_pMaterials;
    if (m_pMesh) m_pMesh->Release();
}

void CMesh::LoadMeshFromResource(int iId) {
    g_Log.StartScope("CMesh::LoadMeshFromResource");
    g_Log.Append("- Loading resource: ").AppendInt(iId).EndLine(g_cEndLine);
    ID3DXBuffer* pMaterialBuffer = nullptr;
    g_hr = D3DXLoadMeshFromXResource(GetWindowInstance(), MAKEINTRESOURCE(iId), "X", D3DXMESH_SYSTEMMEM,
                                     GetDevice(), nullptr, &pMaterialBuffer, nullptr, &m_dwNumMaterials, &m_pMesh);
    if (FAILED(g_hr) || !m_pMesh) {
        // Left empty: nothing draws, clones or optimises a mesh that is not there.
        if (pMaterialBuffer) pMaterialBuffer->Release();
        m_pMesh = nullptr;
        m_dwNumMaterials = 0;
        g_Log.EndScope();
        return;
    }
    m_pMaterials = new D3DMATERIAL9[m_dwNumMaterials];
    m_ppTextures = new IDirect3DTexture9*[m_dwNumMaterials];
    g_Log.Append("- Copying materials ").EndLine(g_cEndLine);
    g_Log.Append("- Nr of materials: ").AppendInt(static_cast<int>(m_dwNumMaterials)).EndLine(g_cEndLine);
    const auto* pMaterials = static_cast<const D3DXMATERIAL*>(pMaterialBuffer->GetBufferPointer());
    for (DWORD i = 0; i < m_dwNumMaterials; ++i) {
        m_pMaterials[i] = pMaterials[i].MatD3D;
        // Set before the `continue`, so a material without a texture holds null, which both Draw
        // and the destructor expect.
        m_ppTextures[i] = nullptr;
        const char* szTexture = pMaterials[i].pTextureFilename;
        if (!szTexture || !*szTexture) continue;
        // Only the file name counts: art\sky.jpg becomes sky.jpg, which is looked up among the
        // resources and otherwise opened as data/sky.jpg.
        const std::string strName = PathFindFileNameA(szTexture);
        // The sky boxes' faces are carried as resources.
        if (const auto oiResource = platform::res::Lookup(platform::res::kMaterialTextures, strName)) {
            g_hr = D3DXCreateTextureFromResourceA(GetDevice(), GetWindowInstance(),
                                                  MAKEINTRESOURCE(*oiResource), &m_ppTextures[i]);
        } else {
            const std::string strPath = "data/" + strName;
            g_Log.Append("- Loading textures: ").Append(strPath).EndLine(g_cEndLine);
            g_hr = D3DXCreateTextureFromFileA(GetDevice(), strPath.c_str(), &m_ppTextures[i]);
        }
        // A texture that cannot be made costs only its own entry: the mesh still loads, and that
        // subset is drawn with no texture bound.
        if (FAILED(g_hr)) m_ppTextures[i] = nullptr;
    }
    CheckVertexDeclaration();
    // The texture file names point into this buffer, so it has to outlive the loop.
    pMaterialBuffer->Release();
    g_Log.EndScope();
}

void CMesh::CheckVertexDeclaration() {
    if (!m_pMesh) return;
    g_Log.StartScope("CMesh::CheckVertexDeclaration");
    D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE] = {};
    g_hr = m_pMesh->GetDeclaration(declaration);
    g_Log.Append("- Check what vertex declaration we got ").EndLine(g_cEndLine);
    bool bTangent = false, bBinormal = false;
    // Every element is looked at, the zero-filled ones after the end marker too: they match nothing.
    for (const D3DVERTEXELEMENT9& e : declaration) {
        // A zero-filled element has usage 0, which is D3DDECLUSAGE_POSITION, and no branch tests
        // for that.
        if (e.Usage == D3DDECLUSAGE_NORMAL) {
            g_Log.Append("- Mesh seems to have normals").EndLine(g_cEndLine);
        } else if (e.Usage == D3DDECLUSAGE_TANGENT) {
            g_Log.Append("- Mesh seems to have tangents").EndLine(g_cEndLine);
            bTangent = true;
        } else if (e.Usage == D3DDECLUSAGE_BINORMAL) {
            g_Log.Append("- Mesh seems to have binormals").EndLine(g_cEndLine);
            bBinormal = true;
        } else if (e.Usage == D3DDECLUSAGE_TEXCOORD) {
            g_Log.Append("- Mesh seems to have texcoords").EndLine(g_cEndLine);
        }
    }
    // One of the two without the other also counts as missing. This only writes to the log; the
    // vectors are built by CreateMeshTangents.
    if (!bTangent || !bBinormal) g_Log.Append("- Mesh doesn't have tangents!").EndLine(g_cEndLine);
    g_Log.EndScope();
}

void CMesh::CreateMeshTangents(const D3DVERTEXELEMENT9* pDeclaration) {
    if (!m_pMesh) return;
    g_Log.StartScope("CMesh::CreateMeshTangents");
    g_Log.Append("- Cloning the mesh").EndLine(g_cEndLine);
    ID3DXMesh* pClone = nullptr;
    // Options of 0 do not carry over the system memory placement asked for at loading.
    g_hr = m_pMesh->CloneMesh(0, pDeclaration, GetDevice(), &pClone);
    // The old mesh is released only once the clone exists, so a failed clone leaves the object
    // with a mesh.
    if (SUCCEEDED(g_hr) && pClone) {
        m_pMesh->Release();
        m_pMesh = pClone;
    }
    g_Log.Append("- Computing the tangents").EndLine(g_cEndLine);
    // Reads texture coordinate set 0 and writes tangent 0 and binormal 0, so the declaration needs
    // all three. The 1 lets the coordinates wrap in u and v.
    g_hr = D3DXComputeTangent(m_pMesh, 0, 0, 0, 1, nullptr);
    g_Log.EndScope();
}

void CMesh::OptimizeMesh() {
    if (!m_pMesh) return;
    g_Log.StartScope("CMesh::OptimizeMesh");
    // One neighbour for each edge of a triangle: 100 faces need 300 entries.
    DWORD* pAdjacency = new DWORD[3 * m_pMesh->GetNumFaces()];
    g_Log.Append("- GenerateAdjacency()").EndLine(g_cEndLine);
    // Vertices closer together than this distance count as one point when neighbours are sought.
    g_hr = m_pMesh->GenerateAdjacency(0.000001f, pAdjacency);
    g_Log.Append("- OptimizeInplace()").EndLine(g_cEndLine);
    // Reorders the faces for better reuse of the vertex cache. Faces keep their subset numbers, so
    // the material and texture arrays still match.
    g_hr = m_pMesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, pAdjacency, nullptr, nullptr, nullptr);
    delete[] pAdjacency;
    g_Log.EndScope();
}

void CMesh::Draw(float) {
    if (!m_pMesh) return;
    IDirect3DDevice9* pDevice = GetDevice();
    for (DWORD i = 0; i < m_dwNumMaterials; ++i) {
        g_hr = pDevice->SetMaterial(&m_pMaterials[i]);
        g_hr = pDevice->SetTexture(0, m_ppTextures[i]);
        g_hr = m_pMesh->DrawSubset(i);
    }
    // Unbinds the last subset's texture, so that what is drawn next does not pick it up from stage
    // 0.
    g_hr = pDevice->SetTexture(0, nullptr);
}
