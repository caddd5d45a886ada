/*
 * Keeps an eye, a look-at point and an up vector as the camera's state and builds the device's
 * view matrix from them; the projection is set apart from it. Movement, roll and turning edit the
 * vectors in place, as animators may. One camera can be registered by pointer for the rest of the
 * program.
 */
#include "render/Camera.h"

#include "core/Log.h"
#include "core/Registry.h"
#include "render/D3DX.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v) {
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, &v);
    return n;
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 c;
    D3DXVec3Cross(&c, &a, &b);
    return c;
}

// `v` turned about `axis` by `fAngle` radians: the first three components of v × rotation.
D3DXVECTOR3 Turned(const D3DXVECTOR3& v, const D3DXVECTOR3& axis, float fAngle) {
    D3DXMATRIX matRotation;
    D3DXMatrixRotationAxis(&matRotation, &axis, fAngle);
    D3DXVECTOR4 vResult;
    D3DXVec3Transform(&vResult, &v, &matRotation);
    return D3DXVECTOR3(vResult.x, vResult.y, vResult.z);
}

}  // namespace

// The three vectors get no values here, so SetView has to come before the first Update.
CCamera::CCamera() : m_fFov(D3DX_PI / 4.0f) {
    D3DXMatrixIdentity(&m_matProjection);
    D3DXMatrixIdentity(&m_matView);
}

CCamera::~CCamera() = default;

void CCamera::CreateCamera(float fNear, float fFar) {
    g_Log.StartScope("CCamera::CreateCamera");
    g_Log.Append("- Near: ").AppendFloat(fNear).Append(" Far: ").AppendFloat(fFar).EndLine(g_cEndLine);
    // Cast before dividing: 1920 by 1080 gives 1.78, where integer division would give 1.
    const float fAspect = static_cast<float>(GetWindowWidth()) / static_cast<float>(GetWindowHeight());
    D3DXMatrixPerspectiveFovLH(&m_matProjection, m_fFov, fAspect, fNear, fFar);
    g_hr = GetDevice()->SetTransform(D3DTS_PROJECTION, &m_matProjection);
    g_Log.EndScope();
}

HRESULT CCamera::SetView(D3DXVECTOR3 vEye, D3DXVECTOR3 vLookAt, D3DXVECTOR3 vUp) {
    m_vEye = vEye;
    m_vLookAt = vLookAt;
    m_vUp = vUp;
    D3DXMatrixLookAtLH(&m_matView, &m_vEye, &m_vLookAt, &m_vUp);
    g_hr = GetDevice()->SetTransform(D3DTS_VIEW, &m_matView);
    return g_hr;
}

void CCamera::Update(float fTime) {
    UpdateAnimators(fTime);
    D3DXMatrixLookAtLH(&m_matView, &m_vEye, &m_vLookAt, &m_vUp);
    g_hr = GetDevice()->SetTransform(D3DTS_VIEW, &m_matView);
}

void CCamera::Move(float fForward, float fUp, float fRight) {
    // Taken once for all three steps: eye and look-at shift by the same vector, so their
    // difference stays valid. Normalising makes a step independent of that distance.
    const D3DXVECTOR3 vDir = m_vLookAt - m_vEye;
    if (fForward != 0.0f) {
        const D3DXVECTOR3 v = Normalized(vDir) * fForward;
        m_vEye += v;
        m_vLookAt += v;
    }
    if (fUp != 0.0f) {
        const D3DXVECTOR3 v = Normalized(m_vUp) * fUp;
        m_vEye += v;
        m_vLookAt += v;
    }
    if (fRight != 0.0f) {
        // With the left-handed view, dir × up points to the viewer's left.
        const D3DXVECTOR3 s = Normalized(Cross(vDir, m_vUp)) * fRight;
        m_vEye -= s;
        m_vLookAt -= s;
    }
}

void CCamera::Roll(float fDegrees) { m_vUp = Turned(m_vUp, m_vLookAt - m_vEye, fDegrees * kDegreesToRadians); }

// Both steps start from the direction at the call's beginning; callers pass one non-zero amount per call.
void CCamera::Turn(float fYaw, float fPitch) {
    const D3DXVECTOR3 vDir = m_vLookAt - m_vEye;
    // An fYaw of 10 is one degree, 0.01745 radians; the look-at point circles the eye at an
    // unchanged distance.
    if (fYaw != 0.0f) m_vLookAt = m_vEye + Turned(vDir, m_vUp, fYaw / 10.0f * kDegreesToRadians);
    if (fPitch != 0.0f) {
        const D3DXVECTOR3 vSide = Normalized(Cross(vDir, m_vUp));
        // Looking along +z with up +y, the side axis is -x, so the minus sign makes a positive
        // fPitch look down. Up turns by the same angle, which keeps its angle to the view
        // direction.
        const float fAngle = -fPitch / 10.0f * kDegreesToRadians;
        m_vLookAt = m_vEye + Turned(vDir, vSide, fAngle);
        m_vUp = Turned(m_vUp, vSide, fAngle);
    }
}

namespace {
CCamera* g_pGlobalCamera = nullptr;
}

void SetGlobalCamera(CCamera* pCamera) { g_pGlobalCamera = pCamera; }
CCamera* GetGlobalCamera() {
    if (!g_pGlobalCamera) throw new CErrorException("Trying to get the global camera when none is set!");
    return g_pGlobalCamera;
}
