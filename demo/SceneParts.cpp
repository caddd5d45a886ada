/*
 * Supplies the scenes with ready-made objects, and with the per-frame geometry for cubes, camera
 * and television. The creating functions hand back new objects that the caller must delete. The
 * drawing helpers work from absolute time and from the current global camera or device transforms,
 * so a scene has to set its camera before calling them. Cubes pass through a distance sort and
 * then a sphere test before they are drawn.
 */
#include "demo/SceneParts.h"

#include <algorithm>
#include <cmath>

#include "core/LastResult.h"
#include "core/Registry.h"
#include "fx/ReflectFX.h"
#include "fx/StripeFX.h"
#include "fx/TvCube.h"
#include "render/Camera.h"
#include "render/Mesh.h"
#include "render/PositionHolder.h"
#include "render/TextureImage.h"
#include "script/XmlParser.h"

namespace scene {

float WindowWidth() { return static_cast<float>(GetWindowWidth()); }

float WindowHeight() { return static_cast<float>(GetWindowHeight()); }

CMesh* CreateSkyBox(int iResource) {
    CMesh* pSkyBox = new CMesh;
    pSkyBox->AddSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    pSkyBox->AddSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    pSkyBox->AddSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    pSkyBox->AddSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    pSkyBox->AddSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    pSkyBox->AddSamplerState(0, D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP);
    pSkyBox->LoadMeshFromResource(iResource);
    return pSkyBox;
}

CTextureImage* CreateScreenImage(const char* szDirectory, const char* szName, float fWidth, float fHeight,
                                 DWORD dwSrcBlend, DWORD dwDestBlend) {
    CTextureImage* pImage = new CTextureImage;
    pImage->LoadTexture(szDirectory, szName);
    pImage->m_fWidth = fWidth;
    pImage->m_fHeight = fHeight;
    pImage->SetAlphaBlend(dwSrcBlend, dwDestBlend);
    return pImage;
}

CTextureImage* CreateBorder() {
    // With these factors the result is the frame times the picture: white leaves a pixel alone and
    // black blots it out. A picture value of 0.5 over a frame value of 0.8 gives 0.4.
    return CreateScreenImage("data", "border.jpg", WindowWidth(), WindowHeight(), D3DBLEND_ZERO, D3DBLEND_SRCCOLOR);
}

CTextureImage* CreateFadeImage() {
    CTextureImage* pFade =
        CreateScreenImage("data", "white.jpg", WindowWidth(), WindowHeight(), D3DBLEND_ZERO, D3DBLEND_SRCCOLOR);
    // With the depth test off, the fade covers every pixel whatever depths the scene has left
    // behind.
    pFade->AddRenderState(D3DRS_ZENABLE, FALSE);
    return pFade;
}

CTextureImage* CreateTitleImage(float fScale) {
    // Here the frame is multiplied by one minus the picture, so black parts of the title change
    // nothing and white parts turn the frame black. A title value of 0.25 over 0.8 leaves 0.6.
    return CreateScreenImage("./data", "lumaris2.png", fScale * WindowWidth(), fScale * WindowHeight(), D3DBLEND_ZERO,
                             D3DBLEND_INVSRCCOLOR);
}

// The result is used at once, so szId must name a colour animator in the store. The picture has to
// outlive the binding, because the animator writes straight into its m_vColor.
CAnimator<D3DXVECTOR4>* TakeColourAnimator(const char* szId, CTextureImage* pImage) {
    CAnimator<D3DXVECTOR4>* pAnimator = GetScriptStore()->GetD3DXVECTOR4Animator(szId);
    pAnimator->m_pTarget = &pImage->m_vColor;
    pImage->ClearAnimators();
    pImage->AddAnimator(pAnimator);
    return pAnimator;
}

CCamera* CreateOrbitCamera() {
    CCamera* pCamera = new CCamera;
    pCamera->CreateCamera(1.0f, 5000.0f);
    pCamera->SetView(D3DXVECTOR3(199.42f, 0.0f, -15.23f), D3DXVECTOR3(3.29f, 21.74f, 9.03f),
                     D3DXVECTOR3(-0.51f, 0.76f, -0.41f));
    return pCamera;
}

// The eye is turned from the fixed vOrbit, not from its last place, so errors do not add up. From
// (0, 0, -180) a quarter turn, at about 6.28 seconds, puts it at (-180, 0, 0). The scene's camera
// must already be the global one.
void OrbitEye(const D3DXVECTOR3& vOrbit, float fTime) {
    CCamera* pCamera = GetGlobalCamera();
    pCamera->m_vEye = TurnAboutVertical(vOrbit, fTime * 0.25f);
    pCamera->Update(fTime);
}

CStripeFX* CreateStripe(const D3DXVECTOR4& vColor) {
    CStripeFX* pStripe = new CStripeFX;
    pStripe->LoadStripeTexture("./data", "stripe.jpg");
    pStripe->m_fSpeed = 0.1f;
    pStripe->m_iType = 1;
    pStripe->m_vColor = vColor;
    return pStripe;
}

CTvCube* CreateFightTelevision(const char* szBumpFile) {
    CTvCube* pTvCube = new CTvCube;
    pTvCube->LoadBumpTexture(szBumpFile);
    pTvCube->LoadCubeTexture("./data/grace_cross.dds");
    pTvCube->LoadMesh("tvcube.x");
    pTvCube->LoadVideo("fight1.avi");
    return pTvCube;
}

// The returned list belongs to this object and is overwritten by the next call, so a caller must
// finish with it before asking again.
const std::vector<int>& CNearestFirst::Order(const D3DXVECTOR3* pPoints, int iCount, const D3DXVECTOR3& vEye) {
    // A stable sort would take a buffer of its own each time; the index as the second key gives its order.
    m_Keys.clear();
    for (int i = 0; i < iCount; ++i) {
        const D3DXVECTOR3 d = pPoints[i] - vEye;
        // Squared distances sort just as distances do and need no root. Keys (9, 0), (1, 1) and
        // (1, 2) sort to the order 1, 2, 0. A count of zero gives an empty list.
        m_Keys.emplace_back(d.x * d.x + d.y * d.y + d.z * d.z, i);
    }
    std::sort(m_Keys.begin(), m_Keys.end());
    m_Order.clear();
    for (const auto& [fDistance, i] : m_Keys) m_Order.push_back(i);
    return m_Order;
}

void DrawCubes(CReflectFX* pCubes, const D3DXVECTOR3* pPositions, const D3DXVECTOR4* pRotations, int iCount,
               const D3DXVECTOR3& vEye, float fTime, CNearestFirst& order) {
    for (int i : order.Order(pPositions, iCount, vEye)) {
        const D3DXVECTOR4& r = pRotations[i];
        const D3DXVECTOR3& p = pPositions[i];
        // The sphere covers the cube at any rotation, so the test needs the centre alone. The
        // radius is fixed: a larger or scaled mesh would vanish at the window's edge while still
        // partly in view.
        if (!SphereInView(p, kTvCubeRadius)) continue;
        pCubes->Rotate(r.x, r.y, r.z, r.w);
        pCubes->Translate(p.x, p.y, p.z);
        pCubes->Update(fTime);
    }
}

// The test errs towards drawing: a sphere near a corner of the view can pass all six planes and
// still be outside. It reads the transforms from the device at each call, so they must already be
// those of the current camera.
bool SphereInView(const D3DXVECTOR3& vCentre, float fRadius) {
    IDirect3DDevice9* pDevice = GetDevice();
    D3DXMATRIX matView, matProjection, m;
    g_hr = pDevice->GetTransform(D3DTS_VIEW, &matView);
    g_hr = pDevice->GetTransform(D3DTS_PROJECTION, &matProjection);
    D3DXMatrixMultiply(&m, &matView, &matProjection);
    // Clip space (row vectors) keeps -w <= x, y <= w and 0 <= z <= w; each bound is a plane made of columns.
    auto column = [&m](int c) { return D3DXVECTOR4(m.m[0][c], m.m[1][c], m.m[2][c], m.m[3][c]); };
    const D3DXVECTOR4 x = column(0), y = column(1), z = column(2), w = column(3);
    const D3DXVECTOR4 planes[6] = {w + x, w - x, w + y, w - y, z, w - z};
    for (const D3DXVECTOR4& p : planes) {
        const float fLength = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        // The planes are not normalised, so the left side is the distance times the plane's
        // length, and the radius is scaled to match instead of dividing. With length 2 and radius
        // 52, a centre is rejected below -104.
        if (p.x * vCentre.x + p.y * vCentre.y + p.z * vCentre.z + p.w < -fRadius * fLength) return false;
    }
    return true;
}

D3DXVECTOR3 TurnAboutVertical(const D3DXVECTOR3& vPoint, float fAngle) {
    const D3DXVECTOR3 vAxis(0.0f, 1.0f, 0.0f);
    D3DXMATRIX matRotation;
    D3DXMatrixRotationAxis(&matRotation, &vAxis, fAngle);
    D3DXVECTOR4 vTurned;
    D3DXVec3Transform(&vTurned, &vPoint, &matRotation);
    // A pure rotation leaves w at 1, so dropping it loses nothing.
    return D3DXVECTOR3(vTurned.x, vTurned.y, vTurned.z);
}

// Turns about x and y do not commute, so the order of these calls is part of the pose. The last
// two share an axis and add up: half a turn at time 0, a whole one at about 12.6 seconds.
void TurnTelevision(CPositionHolder* pObject, float fTime) {
    pObject->Rotate(1.0f, 0.0f, 0.0f, kHalfPi);
    pObject->Rotate(0.0f, 1.0f, 0.0f, kPi);
    pObject->Rotate(0.0f, 1.0f, 0.0f, fTime * 0.25f);
}

}  // namespace scene
