/*
 * Turns a time into a value on a path of control points. Update maps the time to a position in
 * 0..1, or lets a controller set it, and CalcPosition picks the segment, blends its ends and
 * returns the value that Update writes to the target. The target and at least two points must be
 * set before the first Update.
 */
#include "script/Animator.h"

#include <cmath>
#include <cstddef>

#include "core/Log.h"

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kOutsideNeighbour = 0.999f;   // stands in for the missing neighbour at either end
}  // namespace

template <class T>
CAnimator<T>::CAnimator()
    : m_fDuration(1.0f),
      m_fStartTime(0.0f),
      m_bStartTimeUnset(true),
      m_bRestrictToDuration(false),
      m_fPosition(0.0f),
      m_pController(nullptr),
      m_eType(LINEAR),
      m_pTarget(nullptr) {}

template <class T>
void CAnimator<T>::Update(float fTime) {
    // Without a given start, the first update defines time zero of the span, so the animation
    // begins at its first point.
    if (m_bStartTimeUnset) {
        m_fStartTime = fTime;
        m_bStartTimeUnset = false;
    }
    // Before the start the target keeps whatever value it had.
    if (fTime < m_fStartTime) return;
    if (m_bRestrictToDuration && fTime > m_fStartTime + m_fDuration) return;
    // The controller has to run before CalcPosition, which reads the position it leaves behind.
    if (m_pController) {
        m_pController->Update(fTime);
    } else {
        // 0/0 at the start of a zero-length span is NaN and lands on 0 here.
        const float p = (fTime - m_fStartTime) / m_fDuration;
        m_fPosition = p > 1.0f ? 1.0f : (p > 0.0f ? p : 0.0f);
    }
    *m_pTarget = CalcPosition();
}

template <class T>
void CAnimator<T>::SetDuration(float fDuration) {
    // A zero duration is allowed: any time after the start then divides to infinity, which Update
    // clamps to 1, the last point.
    m_fDuration = fDuration < 0.0f ? 0.0f : fDuration;
}

template <class T>
T CAnimator<T>::CalcPosition() {
    const std::size_t n = m_ControlPoints.size();
    if (n < 2) throw new CErrorException("ERROR: CAnimator::CalcPosition - To few control points to animate");
    const float fLast = static_cast<float>(n - 1);
    // With 5 points and position 0.6, b is 2.4: segment i = 2, fraction f = 0.4, between P[2] and
    // P[3].
    float b = m_fPosition * fLast;
    // Only a controller can move the position outside 0..1; keep the index inside the points.
    if (!(b >= 0.0f)) b = 0.0f;
    if (b > fLast) b = fLast;
    const std::size_t i = static_cast<std::size_t>(b);
    const float f = b - static_cast<float>(i);
    const std::vector<T>& P = m_ControlPoints;
    // At position 1 the index is the last point, which has no successor to blend with.
    if (i >= n - 1) return P[i];
    switch (m_eType) {
        case CATMULLROM: {
            const T v0 = i >= 1 ? P[i - 1] : P[i] * kOutsideNeighbour;
            const T v3 = i + 2 <= n - 1 ? P[i + 2] : P[i + 1] * kOutsideNeighbour;
            return CatmullRomInterpolate(v0, P[i], P[i + 1], v3, f);
        }
        case COS: {
            const float fAngle = kPi * f;
            const float fCos = static_cast<float>(std::cos(static_cast<double>(fAngle)));
            // Eases in and out: f = 0.25 gives about 0.146, f = 0.5 gives 0.5.
            const float s = (1.0f - fCos) * 0.5f;
            return P[i] + (P[i + 1] - P[i]) * s;
        }
        default:
            return P[i] + (P[i + 1] - P[i]) * f;
    }
}

// CalcPosition is compiled for float too and names this function, so it must exist even though it
// can only refuse.
template <>
float CAnimator<float>::CatmullRomInterpolate(const float&, const float&, const float&, const float&, float) {
    throw new CErrorException(
        "ERROR: CAnimator::CatmullRomInterpolate: Only types of D3DXVECTOR3 can be CatmullRom interpolated");
}

template <>
D3DXVECTOR3 CAnimator<D3DXVECTOR3>::CatmullRomInterpolate(const D3DXVECTOR3& v0, const D3DXVECTOR3& v1,
                                                          const D3DXVECTOR3& v2, const D3DXVECTOR3& v3, float s) {
    D3DXVECTOR3 out;
    D3DXVec3CatmullRom(&out, &v0, &v1, &v2, &v3, s);
    return out;
}

template <>
D3DXVECTOR4 CAnimator<D3DXVECTOR4>::CatmullRomInterpolate(const D3DXVECTOR4& v0, const D3DXVECTOR4& v1,
                                                          const D3DXVECTOR4& v2, const D3DXVECTOR4& v3, float s) {
    D3DXVECTOR4 out;
    D3DXVec4CatmullRom(&out, &v0, &v1, &v2, &v3, s);
    return out;
}

// The member bodies are visible only here, so each type the header declares extern needs its
// instantiation below.
template class CAnimator<float>;
template class CAnimator<D3DXVECTOR3>;
template class CAnimator<D3DXVECTOR4>;
