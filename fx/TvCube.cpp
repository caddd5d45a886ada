#include "fx/TvCube.h"

#include "core/LastResult.h"
#include "core/Log.h"
#include "fx/BumpMapping.h"
#include "media/MediaFiles.h"

CTvCube::CTvCube()
    : m_pEffect(nullptr),
      m_pDiffuseTexture(nullptr),
      m_pBumpTexture(nullptr),
      m_pCubeTexture(nullptr),
      m_pVideo(nullptr),
      m_Brightness(1.0f),
      m_LerpPercent(0.99f),
      m_DiffusePercent(0.5f) {
    g_Log.StartScope("CTvCube::CTvCube");
    m_pEffect = CreateBumpMapEffect(131);
    g_Log.EndScope();
}

CTvCube::~CTvCube() {
    delete m_pEffect;
    m_pEffect = nullptr;
    delete m_pVideo;   // releases the graph, and with it the texture m_pDiffuseTexture points at
    m_pVideo = nullptr;
    m_pDiffuseTexture = nullptr;
    SafeRelease(m_pBumpTexture);
    SafeRelease(m_pCubeTexture);
}

void CTvCube::LoadBumpTexture(std::string strFile) { CreateBumpTexture(strFile, &m_pBumpTexture); }

void CTvCube::LoadCubeTexture(std::string strFile) { CreateCubeTexture(strFile, &m_pCubeTexture); }

void CTvCube::LoadMesh(std::string strMesh) {
    LoadTangentFrameMesh(*this, strMesh, platform::res::kTvCube);
}

void CTvCube::LoadVideo(std::string strFile) {
    m_pVideo = new CDShowTextureRenderer();
    m_pVideo->InitDShowTextureRenderer(FindMediaFolder(strFile), strFile);
    m_pDiffuseTexture = m_pVideo->m_pTextureRenderer ? m_pVideo->m_pTextureRenderer->m_pTexture : nullptr;
}

void CTvCube::Draw(float) {
    if (m_pVideo) {
        if (m_VideoStarted.Check(true)) {
            m_pVideo->Start();
            m_pVideo->SetPosition(1.0);
        }
        m_pVideo->PollEvents();
    }
    if (!m_pMesh) return;

    ID3DXEffect* pEffect = m_pEffect->m_pEffect;
    SetTransformParameters(pEffect);
    g_hr = pEffect->SetFloat("brightness", m_Brightness);
    g_hr = pEffect->SetFloat("lerpPercent", m_LerpPercent);
    g_hr = pEffect->SetFloat("diffusePercent", m_DiffusePercent);
    g_hr = pEffect->SetTexture("diffuseTexture", m_pDiffuseTexture);
    g_hr = pEffect->SetTexture("bumpTexture", m_pBumpTexture);
    g_hr = pEffect->SetTexture("cubeTexture", m_pCubeTexture);

    DrawSubsetsInFirstPass(m_pEffect, m_pMesh, m_dwNumMaterials);
}
