// Pieces the three scenes build and draw the same way: their sky boxes, their full-window pictures and the
// animators that drive them, the animators they make in code, the cubes, the orbiting eye and the
// television's standing turn.
#pragma once
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/gfx/D3D9.h"
#include "platform/gfx/D3DXMath.h"
#include "script/Animator.h"

class CCamera;
class CMesh;
class CPositionHolder;
class CReflectFX;
class CStripeFX;
class CTextureImage;
class CTvCube;

namespace scene {

constexpr float kHalfPi = 1.5707964f;   // single precision, as the layouts were composed with
constexpr float kPi = 3.1415927f;
constexpr float kTvCubeRadius = 52.0f;   // the corners of the ±30 television cube mesh lie 51.96 from its centre

float WindowWidth();
float WindowHeight();

// A sky box from mesh resource iResource, sampled linearly and clamped at its edges so no seam shows.
CMesh* CreateSkyBox(int iResource);

// A picture of fWidth × fHeight pixels at the window's top-left corner, blended with the given factors.
CTextureImage* CreateScreenImage(const char* szDirectory, const char* szName, float fWidth, float fHeight,
                                 DWORD dwSrcBlend, DWORD dwDestBlend);

// The border every scene lays over its frame.
CTextureImage* CreateBorder();
// The white picture that multiplies the frame by its colour: the scenes' fades; it ignores depth.
CTextureImage* CreateFadeImage();
// The production's title, fScale times the window's size, taken off the frame by its colour.
CTextureImage* CreateTitleImage(float fScale);

// The store's colour animator `szId` as the only animator of pImage, driving its colour.
CAnimator<D3DXVECTOR4>* TakeColourAnimator(const char* szId, CTextureImage* pImage);

// The camera of the opening and closing scenes, at its first view; its eye then orbits (OrbitEye).
CCamera* CreateOrbitCamera();
// The global camera's eye at vOrbit turned a quarter radian per second about the vertical, and the camera updated.
void OrbitEye(const D3DXVECTOR3& vOrbit, float fTime);

// The stripes over the whole window, sliding slowly along u, tinted by vColor.
CStripeFX* CreateStripe(const D3DXVECTOR4& vColor);

// The television of the opening and closing scenes: the first video on the cube mesh, with the given bump map.
CTvCube* CreateFightTelevision(const char* szBumpFile);

// An animator made in code: control points, target, duration and a fixed start time.
template <class T>
CAnimator<T>* MakeAnimator(std::initializer_list<T> points, T* pTarget, float fDuration, float fStartTime,
                           CBaseAnimator::EType eType) {
    auto* pAnimator = new CAnimator<T>;
    pAnimator->m_ControlPoints.assign(points);
    pAnimator->m_pTarget = pTarget;
    pAnimator->m_fDuration = fDuration;
    pAnimator->m_fStartTime = fStartTime;
    pAnimator->m_bStartTimeUnset = false;
    pAnimator->m_eType = eType;
    return pAnimator;
}

// The indices 0 .. iCount - 1 of pPoints, nearest vEye first, equally near ones in their order. Opaque objects
// drawn in this order, and the sky box after them, let the depth test drop the pixels they hide before they
// are shaded; what is shown does not depend on the order in which opaque objects are drawn. Asked every
// frame: the order and its keys keep their storage from one frame to the next.
class CNearestFirst {
public:
    const std::vector<int>& Order(const D3DXVECTOR3* pPoints, int iCount, const D3DXVECTOR3& vEye);

private:
    std::vector<std::pair<float, int>> m_Keys;   // squared distance, index: ties go by index
    std::vector<int> m_Order;
};

// The cubes of pCubes at their places, nearest vEye first (in the order's storage), leaving out those
// outside the view.
void DrawCubes(CReflectFX* pCubes, const D3DXVECTOR3* pPositions, const D3DXVECTOR4* pRotations, int iCount,
               const D3DXVECTOR3& vEye, float fTime, CNearestFirst& order);

// False when the sphere lies wholly outside the view of the device's view and projection transforms: an
// object inside it would draw no pixel.
bool SphereInView(const D3DXVECTOR3& vCentre, float fRadius);

// vPoint turned about the vertical axis by fAngle radians.
D3DXVECTOR3 TurnAboutVertical(const D3DXVECTOR3& vPoint, float fAngle);

// The television stands upright, faces the centre and turns a quarter radian per second.
void TurnTelevision(CPositionHolder* pObject, float fTime);

}  // namespace scene
