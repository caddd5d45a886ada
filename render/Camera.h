// A perspective projection and a look-at view, written into the device's transform slots. The projection
// goes to the device only in CreateCamera; SetView and Update touch only the view. Animators in the
// camera's list may target m_vEye, m_vLookAt or m_vUp; they run on each Update.
// Move, Turn and Roll only change the vectors: the next Update or SetView makes them take effect.
#pragma once
#include "platform/gfx/D3DXMath.h"
#include "render/AnimatorHolder.h"
#include "render/SchedulerObject.h"

class CCamera : public CSchedulerObject, public CAnimatorHolder {
public:
    CCamera();
    ~CCamera() override;

    // Projection for the render window's aspect ratio, set on the device.
    void CreateCamera(float fNear, float fFar);
    HRESULT SetView(D3DXVECTOR3 vEye, D3DXVECTOR3 vLookAt, D3DXVECTOR3 vUp);
    // Runs the animators at fTime, then rebuilds and sets the view.
    void Update(float fTime) override;

    // Translates eye and look-at together; amounts in world units, each applied only when not zero.
    void Move(float fForward, float fUp, float fRight);
    // Turns the up vector about the view direction; degrees.
    void Roll(float fDegrees);
    // Yaw about the up vector, then pitch about the side axis; tenths of a degree.
    void Turn(float fYaw, float fPitch);

    D3DXMATRIX m_matProjection;
    D3DXMATRIX m_matView;
    D3DXVECTOR3 m_vEye;
    D3DXVECTOR3 m_vLookAt;
    D3DXVECTOR3 m_vUp;   // any length
    float m_fFov;        // vertical field of view, radians
};

// The registered global camera, which the scenes draw through; not owned.
void SetGlobalCamera(CCamera* pCamera);
CCamera* GetGlobalCamera();   // throws when none is set
