// The second scene of the timeline: its frame goes through the glow and then the blur. It is a script
// controllable: a reload replaces the animators it fetched, and camera and television read them every frame.
#pragma once
#include "platform/gfx/D3DXMath.h"
#include "script/Animator.h"
#include "script/XmlControlable.h"

class CBlurFX;
class CCamera;
class CGlowFX;
class CMesh;
class CReflectFX;
class CTextureImage;
class CTvCube;

class CLumarisScene2 : public CXmlControlable {
public:
    static constexpr int kCubes = 100;

    CLumarisScene2();
    ~CLumarisScene2() override;

    // One frame at demo time fTime, into the frame the demo has begun.
    void Render(float fTime);
    void UpdateFromXml() override;

    // Places every cube where the drift has taken it at demo time fTime.
    void Drift(float fTime);

    CCamera* m_pCamera;
    CMesh* m_pSkyBox;
    CGlowFX* m_pGlow;
    CTvCube* m_pTvCube;
    CTextureImage* m_pBorder;
    CTextureImage* m_pFadeImage;
    CAnimator<D3DXVECTOR4>* m_pFadeAnimator;
    CBlurFX* m_pBlur;
    CAnimator<float>* m_pBlurAnimator;
    CTextureImage* m_pTitleImage;
    CAnimator<D3DXVECTOR4>* m_pTitleAnimator;
    CReflectFX* m_pTvFrame;
    CReflectFX* m_pCubes;
    D3DXVECTOR3 m_CubeBasePositions[kCubes];
    D3DXVECTOR3 m_CubePositions[kCubes];
    D3DXVECTOR4 m_CubeBaseRotations[kCubes];   // axis x, y, z; angle w in radians
    D3DXVECTOR4 m_CubeRotations[kCubes];

private:
    void DrawSky(float fTime);
    void DrawCubes(float fTime);   // nearest the eye first
    // The screen at that brightness, and at the second one (when named) into a render target 1.
    void DrawTelevision(float fTime, const char* szBrightnessId, const char* szSecondBrightnessId = nullptr);
    void DrawTelevisionFrame(float fTime);
};
