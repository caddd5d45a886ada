// A bump-mapped mirror: a mesh whose colour is the environment cube seen in the direction reflected off
// its normal-mapped surface, lit by one fixed light. It has no texture of its own.
#pragma once
#include <string>

#include "render/Effect.h"
#include "render/Mesh.h"

class CReflectFX : public CMesh {
public:
    CReflectFX();
    ~CReflectFX() override;

    void LoadMesh(std::string strMesh);
    void LoadBumpTexture(std::string strFile);
    void LoadCubeTexture(std::string strFile);
    void Draw(float fTime) override;

    IDirect3DTexture9* m_pBumpTexture;     // owned
    IDirect3DCubeTexture9* m_pCubeTexture; // owned
    CEffect* m_pEffect;                    // owned
    float m_LerpPercent;
};
