// The second scene of the timeline: its frame goes through the glow and then the blur. It is a script
// controllable: a reload replaces the animators it fetched; camera, television and pictures read their values
// every frame, and so follow a reload too.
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
class CPositionHolder;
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
    scene::CNearestFirst m_CubeOrder;   // the drawing order, made anew every frame

    CScriptValue<D3DXVECTOR3> m_CameraPosition{"Scene2_Camera_Position"};
    CScriptValue<D3DXVECTOR3> m_CameraLookAt{"Scene2_Camera_LookAt"};
    CScriptValue<D3DXVECTOR3> m_CameraUp{"Scene2_Camera_Up"};
    CScriptValue<D3DXVECTOR3> m_TvPosition{"Scene2_TvPosition"};
    CScriptValue<float> m_VideoStartTime{"Scene1_EndTime"};   // where the demo chooses this scene
    CScriptValue<float> m_TvDiffusePercent{"Scene2_TvDiffusePercent"};
    CScriptValue<float> m_TvLerpPercent{"Scene2_TvLerpPercent"};
    CScriptValue<float> m_TvFrameLerpPercent{"Scene2_TvFrameLerpPercent"};
    CScriptValue<float> m_TvBrightnessGlowPass{"Scene2_TvBrightnessGlowPass"};
    CScriptValue<float> m_TvBrightnessRenderPass{"Scene2_TvBrightnessRenderPass"};
    CScriptValue<float> m_StartTime{"Scene2_StartTime"};
    CScriptValue<float> m_TitleDuration{"Scene2_LumarisDuration"};
    CScriptValue<float> m_FadeStart{"Scene2_FadeStart"};

private:
    void DrawSky(float fTime);
    void DrawCubes(float fTime);   // nearest the eye first
    // The screen at that brightness, and at the second one (when given) into a render target 1.
    void DrawTelevision(float fTime, CScriptValue<float>& brightness, CScriptValue<float>* pSecondBrightness = nullptr);
    void DrawTelevisionFrame(float fTime);
    // The television's screen and frame turn and stand together.
    void PlaceTelevisionPart(CPositionHolder* pPart, float fTime);
};
