// The last scene of the timeline: its frame goes through the glow and then the depth-of-field blur. It is a
// script controllable: a reload re-reads the ring's mix, the blur's amount and all seven animators.
#pragma once
#include "platform/gfx/D3DXMath.h"
#include "script/Animator.h"
#include "script/ScriptValue.h"
#include "script/XmlControlable.h"

class CBlur2FX;
class CCamera;
class CGlowFX;
class CMesh;
class CReflectFX;
class CStripeFX;
class CTextureImage;
class CTvCube;

class CLumarisScene4 : public CXmlControlable {
public:
    CLumarisScene4();
    ~CLumarisScene4() override;

    // One frame at demo time fTime, into the frame the demo has begun.
    void Render(float fTime);
    void UpdateFromXml() override;

    CCamera* m_pCamera;
    CCamera* m_pPrevCamera;
    D3DXVECTOR3 m_vCameraOrbit;
    CMesh* m_pSkyBox;
    CTvCube* m_pTvCube;
    CGlowFX* m_pGlow;
    CReflectFX* m_pRing;
    CStripeFX* m_pStripe;
    CTextureImage* m_pBorder;
    CBlur2FX* m_pBlur;
    CAnimator<float>* m_pBlurAmountAnimator;
    CAnimator<float>* m_pEndBlurAmountAnimator;
    CAnimator<float>* m_pBlurFadeAnimator;
    CAnimator<float>* m_pEndBlurFadeAnimator;
    CTextureImage* m_pTitleImage;
    CAnimator<D3DXVECTOR4>* m_pTitleAnimator;
    CAnimator<D3DXVECTOR3>* m_pTitlePositionAnimator;
    CTextureImage* m_pFadeImage;
    CAnimator<D3DXVECTOR4>* m_pFadeAnimator;
    CScriptValue<float> m_VideoStartTime{"Scene2_EndTime"};   // where the demo chooses this scene
    CScriptValue<float> m_TitleStart{"Scene4_LumarisStart"};
    CScriptValue<float> m_FadeStart{"Scene4_FadeStart"};

private:
    void DrawSharedScene(float fTime);   // the sky, the stripes and the ring: alike in both passes
    // The television at fTvBrightness, and at fSecondBrightness into a render target 1.
    void DrawTelevision(float fTime, float fTvBrightness, float fSecondBrightness = 1.0f);
};
