#include "fx/TvCube.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/LastResult.h"
#include "core/Log.h"
#include "core/Registry.h"
#include "core/Timer.h"
#include "fx/BumpMapping.h"
#include "media/MediaFiles.h"

namespace {

constexpr std::int64_t kNs = 1'000'000'000;
constexpr std::int64_t kVideoStartNs = kNs;   // the video is first shown one second in

// The fixed-step clock's time from the first frame at or after tFrom to the frame at tTo, in ns, as the
// clock counts it: whole steps of 1/fps s (the step the frame loop advances by), so the result is exact.
std::int64_t FixedStepNs(float tFrom, float tTo, int iFps) {
    auto frameTime = [iFps](std::int64_t n) { return static_cast<float>(static_cast<double>(n) / iFps); };
    std::int64_t nFirst = static_cast<std::int64_t>(std::ceil(static_cast<double>(tFrom) * iFps));
    while (nFirst > 0 && frameTime(nFirst - 1) >= tFrom) --nFirst;   // compared as the scenes compare times
    while (frameTime(nFirst) < tFrom) ++nFirst;
    const std::int64_t nTo = std::llround(static_cast<double>(tTo) * iFps);
    return nTo > nFirst ? (nTo - nFirst) * (kNs / iFps) : 0;
}

}  // namespace

double CTvCube::VideoPositionAt(float fTime) const {
    std::int64_t ns = kVideoStartNs;
    // Played from the start, the first draw is at the video's start; later starts catch up with it. The
    // demo clock knows where the run started and how it steps.
    const CTimer* pClock = GetDemoTimer();
    const float fRunStart = pClock ? pClock->GetRunStart() : 0.0f;
    if (fRunStart <= m_fVideoStartTime || !m_pVideo || !m_pVideo->m_pMediaPosition) return static_cast<double>(ns) / kNs;
    if (pClock->GetFixedRate() > 0)
        ns += FixedStepNs(m_fVideoStartTime, fTime, pClock->GetFixedRate());
    else
        ns += std::max<std::int64_t>(0, std::llround((static_cast<double>(fTime) - m_fVideoStartTime) * kNs));
    // The video loops from its end to its beginning.
    REFTIME fLength = 0;
    if (SUCCEEDED(m_pVideo->m_pMediaPosition->get_Duration(&fLength)) && fLength > 0) {
        const std::int64_t length = std::llround(fLength * 1e7) * 100;
        if (ns >= length) ns %= length;
    }
    return static_cast<double>(ns) / kNs;
}

CTvCube::CTvCube()
    : m_pEffect(nullptr),
      m_pDiffuseTexture(nullptr),
      m_pBumpTexture(nullptr),
      m_pCubeTexture(nullptr),
      m_pVideo(nullptr),
      m_fVideoStartTime(0.0f),
      m_Brightness(1.0f),
      m_SecondBrightness(1.0f),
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

void CTvCube::Draw(float fTime) {
    if (m_pVideo) {
        if (m_VideoStarted.Check(true)) {
            m_pVideo->Start();
            m_pVideo->SetPosition(VideoPositionAt(fTime));
        }
        m_pVideo->PollEvents();
    }
    if (!m_pMesh) return;

    ID3DXEffect* pEffect = m_pEffect->m_pEffect;
    SetTransformParameters(pEffect);
    g_hr = pEffect->SetFloat("brightness", m_Brightness);
    g_hr = pEffect->SetFloat("secondBrightness", m_SecondBrightness);
    g_hr = pEffect->SetFloat("lerpPercent", m_LerpPercent);
    g_hr = pEffect->SetFloat("diffusePercent", m_DiffusePercent);
    g_hr = pEffect->SetTexture("diffuseTexture", m_pDiffuseTexture);
    g_hr = pEffect->SetTexture("bumpTexture", m_pBumpTexture);
    g_hr = pEffect->SetTexture("cubeTexture", m_pCubeTexture);

    DrawSubsetsInFirstPass(m_pEffect, m_pMesh, m_dwNumMaterials);
}

void CTvCube::UpdateDepth() {
    ID3DXEffect* pEffect = m_pEffect->m_pEffect;
    const D3DXHANDLE hDepth = pEffect->GetTechniqueByName("depth"), hColour = pEffect->GetCurrentTechnique();
    PushStateStack();
    ApplyStates();
    SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    ApplyWorldTransform();
    if (m_pMesh && hDepth) {
        g_hr = pEffect->SetTechnique(hDepth);
        SetTransformParameters(pEffect);
        DrawSubsetsInFirstPass(m_pEffect, m_pMesh, m_dwNumMaterials);
        g_hr = pEffect->SetTechnique(hColour);
    }
    RestoreWorldTransform();
    PopStateStack();
}
