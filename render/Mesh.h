// A scene object drawing an X-file mesh from the program's resources with the fixed-function pipeline,
// subset i with material i and texture i. Subclasses give it a tangent frame and draw it with effects.
// A mesh that failed to load stays empty: it is then never drawn, cloned or optimised.
#pragma once
#include "platform/gfx/ImageLoader.h"
#include "platform/gfx/Mesh.h"
#include "render/BaseObject.h"

class CMesh : public Demo::CBaseObject {
public:
    CMesh();
    ~CMesh() override;

    void LoadMeshFromResource(int iId);
    void CheckVertexDeclaration();
    // Clones the mesh into `pDeclaration` (ended by D3DDECL_END()) and computes tangents and binormals.
    void CreateMeshTangents(const D3DVERTEXELEMENT9* pDeclaration);
    void OptimizeMesh();
    void Draw(float fTime) override;

    ID3DXMesh* m_pMesh;                // owned
    D3DMATERIAL9* m_pMaterials;        // owned, m_dwNumMaterials entries
    DWORD m_dwNumMaterials;            // also the number of subsets drawn
    IDirect3DTexture9** m_ppTextures;  // owned, with owned references; null where a material has none
};
