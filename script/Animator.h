// An animator: control points of one type spread evenly over [start, start + duration], evaluated in
// single precision (linear, cosine ease or Catmull-Rom) and written through m_pTarget at each update.
// Defined for float, D3DXVECTOR3 and D3DXVECTOR4 (Animator.cpp).
#pragma once
#include <vector>

#include "platform/gfx/D3DXMath.h"
#include "script/BaseAnimator.h"

template <class T>
class CAnimator : public CBaseAnimator {
public:
    CAnimator();

    void Update(float fTime) override;
    void SetDuration(float fDuration);   // a negative duration is stored as 0
    T CalcPosition();                    // the value at m_fPosition
    T CatmullRomInterpolate(const T& v0, const T& v1, const T& v2, const T& v3, float s);

    std::vector<T> m_ControlPoints;
    float m_fDuration;
    float m_fStartTime;            // valid once m_bStartTimeUnset is false
    bool m_bStartTimeUnset;        // the next update takes its own time as the start
    bool m_bRestrictToDuration;    // no update after the end of the span
    float m_fPosition;             // 0..1 along the control points, set by each update
    CBaseAnimator* m_pController;  // when set, it drives m_fPosition instead of the time
    int m_eType;                   // CBaseAnimator::EType
    T* m_pTarget;                  // the animated variable; not owned
};

template <>
float CAnimator<float>::CatmullRomInterpolate(const float&, const float&, const float&, const float&, float);
template <>
D3DXVECTOR3 CAnimator<D3DXVECTOR3>::CatmullRomInterpolate(const D3DXVECTOR3&, const D3DXVECTOR3&, const D3DXVECTOR3&,
                                                          const D3DXVECTOR3&, float);
template <>
D3DXVECTOR4 CAnimator<D3DXVECTOR4>::CatmullRomInterpolate(const D3DXVECTOR4&, const D3DXVECTOR4&, const D3DXVECTOR4&,
                                                          const D3DXVECTOR4&, float);

extern template class CAnimator<float>;
extern template class CAnimator<D3DXVECTOR3>;
extern template class CAnimator<D3DXVECTOR4>;
