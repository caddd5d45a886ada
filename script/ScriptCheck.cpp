/*
 * Looks through a loaded script store for the first thing that would make a later use fail, and
 * returns it as an id with a reason, or nothing when the script passes. CheckScript first looks up
 * the ids the users need, then tests the stored floats and vectors, then the animators. It only
 * reads the store's maps and throws nothing of its own, so the caller decides whether a fault is
 * logged or thrown.
 */
#include "script/ScriptCheck.h"

#include <cmath>
#include <type_traits>

#include "core/Log.h"
#include "script/XmlParser.h"

namespace {

// The texts the animators throw when they are evaluated without the points their type needs.
constexpr char kTooFewPoints[] = "ERROR: CAnimator::CalcPosition - To few control points to animate";
constexpr char kNoFloatCatmullRom[] =
    "ERROR: CAnimator::CatmullRomInterpolate: Only types of D3DXVECTOR3 can be CatmullRom interpolated";

// The overloads let CheckAnimator test a control point of any of the three types with the same
// call.
bool Finite(float f) { return std::isfinite(f); }
bool Finite(const D3DXVECTOR3& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }
bool Finite(const D3DXVECTOR4& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z) && Finite(v.w); }

CScriptFault NotFinite(const char* szKind, const std::string& strId) {
    return {strId, FormatString("Not a finite number in the %s with id: %s", szKind, strId.c_str())};
}

// The lookup's own text for an id it does not find.
CScriptFault Missing(const char* szKind, const std::string& strId) {
    return {strId, FormatString("Could not find the %s with id: %s", szKind, strId.c_str())};
}

template <class T>
std::optional<CScriptFault> CheckAnimator(const std::string& strId, const CAnimator<T>& animator) {
    // Only the points are tested here. An animator's start time and duration are read from the
    // script's Floats, which CheckScript has tested before it comes to the animators.
    for (const T& point : animator.m_ControlPoints)
        if (!Finite(point)) return NotFinite("Animator", strId);
    // Two points are the least for every type: with none or one there is no segment to interpolate
    // along.
    if (animator.m_ControlPoints.size() < 2) return CScriptFault{strId, kTooFewPoints};
    // Catmull-Rom is refused for floats alone; the test is not even compiled for the vector types.
    if constexpr (std::is_same_v<T, float>)
        if (animator.m_eType == CBaseAnimator::CATMULLROM) return CScriptFault{strId, kNoFloatCatmullRom};
    return std::nullopt;
}

template <class Map>
std::optional<CScriptFault> CheckAnimators(const Map& animators) {
    // The maps are walked in id order, so of several faulty animators the one with the lowest id
    // is reported.
    for (const auto& [strId, pAnimator] : animators)
        if (auto fault = CheckAnimator(strId, *pAnimator)) return fault;
    return std::nullopt;
}

std::optional<CScriptFault> CheckNeed(const CXmlParser& store, const CScriptNeed& need) {
    const std::string& id = need.strId;
    // The id must exist under the kind asked for: a Float called "a" does not meet a need for a
    // D3DXVECTOR3 called "a".
    switch (need.eKind) {
        case KIND_FLOAT:
            if (!store.Floats().count(id)) return Missing("Float", id);
            break;
        case KIND_D3DXVECTOR3:
            if (!store.D3DXVECTOR3s().count(id)) return Missing("D3DXVECTOR3", id);
            break;
        case KIND_FLOAT_ANIMATOR:
            if (!store.FloatAnimators().count(id)) return Missing("Animator", id);
            break;
        case KIND_D3DXVECTOR3_ANIMATOR:
            if (!store.D3DXVECTOR3Animators().count(id)) return Missing("Animator", id);
            break;
        case KIND_D3DXVECTOR4_ANIMATOR:
            if (!store.D3DXVECTOR4Animators().count(id)) return Missing("Animator", id);
            break;
    }
    return std::nullopt;
}

}  // namespace

std::optional<CScriptFault> CheckScript(const CXmlParser& store, const std::vector<CScriptNeed>& needs) {
    // Needs come first, so a missing id is reported ahead of a bad number elsewhere in the script.
    for (const CScriptNeed& need : needs)
        if (auto fault = CheckNeed(store, need)) return fault;
    for (const auto& [strId, fValue] : store.Floats())
        if (!Finite(fValue)) return NotFinite("Float", strId);
    for (const auto& [strId, vValue] : store.D3DXVECTOR3s())
        if (!Finite(vValue)) return NotFinite("D3DXVECTOR3", strId);
    if (auto fault = CheckAnimators(store.FloatAnimators())) return fault;
    if (auto fault = CheckAnimators(store.D3DXVECTOR3Animators())) return fault;
    return CheckAnimators(store.D3DXVECTOR4Animators());
}
