// The first scene of the timeline: builds its objects and effects once and draws each frame in two passes,
// first what glows into the glow's target, then what is shown. Its times and camera animators are fetched
// from the script store once, at construction, so a script reload does not reach them; the times its frames
// compare with are read every frame, and follow a reload.
#pragma once
#include "demo/SceneParts.h"
#include "platform/gfx/D3DXMath.h"
#include "script/Animator.h"
#include "script/ScriptValue.h"
#include "script/XmlControlable.h"

class CBlurFX;
class CCamera;
class CGlowFX;
class CMesh;
class CReflectFX;
class CStripeFX;
class CTextureImage;
class CTvCube;

class CLumarisScene1 : public CXmlControlable {
public:
    static constexpr int kCubes = 50;

    CLumarisScene1();
    ~CLumarisScene1() override;

    // One frame at demo time fTime, into the frame the demo has begun.
    void Render(float fTime);
    void UpdateFromXml() override;

    CCamera* m_pCamera;
    CCamera* m_pPrevCamera;
    CMesh* m_pSkyBox;
    CTvCube* m_pTvCube;
    CGlowFX* m_pGlow;
    CReflectFX* m_pCubes;
    CStripeFX* m_pStripe;
    CTextureImage* m_pBorder;
    CBlurFX* m_pBlur;
    CAnimator<float>* m_pBlurAnimator;   // made here, owned here
    D3DXVECTOR3 m_CubePositions[kCubes];
    D3DXVECTOR4 m_CubeRotations[kCubes];   // axis x, y, z; angle w in radians
    scene::CNearestFirst m_CubeOrder;       // the drawing order, made anew every frame
    CAnimator<D3DXVECTOR3>* m_pClip1LookAt;
    CAnimator<D3DXVECTOR3>* m_pClip2LookAt;
    CAnimator<D3DXVECTOR3>* m_pClip1Up;
    CAnimator<D3DXVECTOR3>* m_pClip2Up;
    CAnimator<D3DXVECTOR3>* m_pClip1Position;
    D3DXVECTOR3 m_vCameraOrbit;
    CTextureImage* m_pFadeImage;
    CAnimator<D3DXVECTOR4>* m_pFadeAnimator;    // made here, owned here
    CTextureImage* m_pLoadImage;
    CAnimator<D3DXVECTOR4>* m_pLoadAnimator;    // made here, owned here
    CTextureImage* m_pTitleImage;
    CAnimator<D3DXVECTOR4>* m_pTitleAnimator;   // made here, owned here
    CScriptValue<float> m_Clip1StartTime{"Scene1_Clip1_StartTime"};
    CScriptValue<float> m_Clip1Duration{"Scene1_Clip1_Duration"};
    CScriptValue<float> m_Clip3StartTime{"Scene1_Clip3_StartTime"};
    CScriptValue<float> m_TitleStartTime{"Scene1_LumarisImage_StartTime"};

private:
    void DrawCubes(float fTime);
    // The television at fBrightness, and at fSecondBrightness into a render target 1.
    void DrawTelevision(float fTime, float fBrightness, float fSecondBrightness = 1.0f);
};
