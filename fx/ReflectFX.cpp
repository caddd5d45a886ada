/*
 * A mesh drawn with a bump texture and a cube texture through its own effect, using the helpers
 * shared with the other bump-mapped object. The mesh and both textures are loaded separately after
 * construction, and Draw sends the transforms, blend factor and textures to the effect before
 * drawing.
 */
#include "fx/ReflectFX.h"

#include "core/LastResult.h"
#include "fx/BumpMapping.h"

CReflectFX::CReflectFX() : m_pBumpTexture(nullptr), m_pCubeTexture(nullptr), m_pEffect(nullptr), m_LerpPercent(0.95f) {
    m_pEffect = CreateBumpMapEffect(127);
}

CReflectFX::~CReflectFX() {
    delete m_pEffect;
    m_pEffect = nullptr;
    SafeRelease(m_pBumpTexture);
    SafeRelease(m_pCubeTexture);
}

void CReflectFX::LoadMesh(std::string strMesh) {
    LoadTangentFrameMesh(*this, strMesh, platform::res::kReflective);
}

void CReflectFX::LoadBumpTexture(std::string strFile) { CreateBumpTexture(strFile, &m_pBumpTexture); }

void CReflectFX::LoadCubeTexture(std::string strFile) { CreateCubeTexture(strFile, &m_pCubeTexture); }

void CReflectFX::Draw(float) {
    // Until LoadMesh has supplied a mesh, drawing does nothing.
    if (!m_pMesh) return;
    ID3DXEffect* pEffect = m_pEffect->m_pEffect;
    SetTransformParameters(pEffect);
    g_hr = pEffect->SetFloat("lerpPercent", m_LerpPercent);
    g_hr = pEffect->SetTexture("bumpTexture", m_pBumpTexture);
    g_hr = pEffect->SetTexture("cubeTexture", m_pCubeTexture);

    // The material count serves as the subset count, subsets being numbered from 0.
    DrawSubsetsInFirstPass(m_pEffect, m_pMesh, m_dwNumMaterials);
}
