#include "demo/SceneParts.h"

#include "core/Registry.h"
#include "fx/StripeFX.h"
#include "fx/TvCube.h"
#include "render/Mesh.h"
#include "render/PositionHolder.h"
#include "render/TextureImage.h"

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

D3DXVECTOR3 TurnAboutVertical(const D3DXVECTOR3& vPoint, float fAngle) {
    const D3DXVECTOR3 vAxis(0.0f, 1.0f, 0.0f);
    D3DXMATRIX matRotation;
    D3DXMatrixRotationAxis(&matRotation, &vAxis, fAngle);
    D3DXVECTOR4 vTurned;
    D3DXVec3Transform(&vTurned, &vPoint, &matRotation);
    return D3DXVECTOR3(vTurned.x, vTurned.y, vTurned.z);
}

void TurnTelevision(CPositionHolder* pObject, float fTime) {
    pObject->Rotate(1.0f, 0.0f, 0.0f, kHalfPi);
    pObject->Rotate(0.0f, 1.0f, 0.0f, kPi);
    pObject->Rotate(0.0f, 1.0f, 0.0f, fTime * 0.25f);
}

}  // namespace scene
