// What a frame costs the script: the store lookups by id and the animator updates that the timeline and
// each scene make per frame with the built-in script, plus single lookups, single updates and a reload.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/Log.h"
#include "script/Animator.h"
#include "script/XmlParser.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

CXmlParser& BuiltIn() {
    static CXmlParser* s_pStore = [] {
        auto* p = new CXmlParser();
        p->LoadXmlFile("./script/demo.xml");
        return p;
    }();
    return *s_pStore;
}

// Moves t one frame on, wrapping inside [begin, end).
float Advance(float& t, float begin, float end) {
    t += kFrame;
    if (t >= end) t = begin;
    return t;
}

void BM_GetFloat_ShortId(benchmark::State& state) {
    CXmlParser& store = BuiltIn();
    for (auto _ : state) benchmark::DoNotOptimize(store.GetFloat("Scene5_Start"));
}
BENCHMARK(BM_GetFloat_ShortId);

// Ids past the string's inline capacity cost an allocation per call, since the id is taken by value.
void BM_GetFloat_LongId(benchmark::State& state) {
    CXmlParser& store = BuiltIn();
    for (auto _ : state) benchmark::DoNotOptimize(store.GetFloat("Scene2_TvBrightnessRenderPass"));
}
BENCHMARK(BM_GetFloat_LongId);

void BM_GetD3DXVECTOR3(benchmark::State& state) {
    CXmlParser& store = BuiltIn();
    for (auto _ : state) benchmark::DoNotOptimize(store.GetD3DXVECTOR3("Scene2_Camera_Position"));
}
BENCHMARK(BM_GetD3DXVECTOR3);

template <class T>
T PointAt(float v);
template <>
float PointAt<float>(float v) { return v; }
template <>
D3DXVECTOR3 PointAt<D3DXVECTOR3>(float v) { return {v, 2.0f * v, -v}; }
template <>
D3DXVECTOR4 PointAt<D3DXVECTOR4>(float v) { return {v, 2.0f * v, -v, 255.0f - v}; }

// One animator of ten points over 48.8 s, like Scene2_Blur, updated once per frame.
template <class T>
void BM_AnimatorUpdate(benchmark::State& state) {
    CAnimator<T> a;
    for (int i = 0; i < 10; ++i) a.m_ControlPoints.push_back(PointAt<T>(static_cast<float>(i * i)));
    a.m_eType = static_cast<int>(state.range(0));
    a.m_fStartTime = 0.0f;
    a.m_bStartTimeUnset = false;
    a.SetDuration(48.8f);
    T target{};
    a.m_pTarget = &target;
    float t = 0.0f;
    for (auto _ : state) {
        a.Update(Advance(t, 0.0f, 48.0f));
        benchmark::DoNotOptimize(target);
    }
}
BENCHMARK(BM_AnimatorUpdate<float>)->ArgName("type")->Arg(CBaseAnimator::LINEAR)->Arg(CBaseAnimator::COS);
BENCHMARK(BM_AnimatorUpdate<D3DXVECTOR3>)
    ->ArgName("type")
    ->Arg(CBaseAnimator::LINEAR)
    ->Arg(CBaseAnimator::COS)
    ->Arg(CBaseAnimator::CATMULLROM);
BENCHMARK(BM_AnimatorUpdate<D3DXVECTOR4>)->ArgName("type")->Arg(CBaseAnimator::LINEAR)->Arg(CBaseAnimator::COS);

// Per frame, the timeline reads its three end times.
void TimelineLookups(CXmlParser& store, float t) {
    benchmark::DoNotOptimize(t < store.GetFloat("Scene1_EndTime"));
    benchmark::DoNotOptimize(t < store.GetFloat("Scene2_EndTime"));
    benchmark::DoNotOptimize(t < store.GetFloat("Scene5_Start"));
}

// Copies of the script's animators, bound to local targets, as the scenes' objects hold them.
template <class T>
struct CBound {
    CAnimator<T> animator;
    T target{};
    explicit CBound(const CAnimator<T>* pFrom) : animator(*pFrom) { animator.m_pTarget = &target; }
    CBound(const CBound& o) : animator(o.animator) { animator.m_pTarget = &target; }
};

// Scene one: three times read per frame; the camera's four animators and the orbit animator.
void BM_Frame_Scene1(benchmark::State& state) {
    CXmlParser& store = BuiltIn();
    std::vector<CBound<D3DXVECTOR3>> vectors;
    for (const char* id : {"Scene1_Clip1_LookAt", "Scene1_Clip1_Up", "Scene1_Clip2_LookAt", "Scene1_Clip2_Up",
                           "Scene1_Clip1_Position"})
        vectors.emplace_back(store.GetD3DXVECTOR3Animator(id));
    float t = 0.0f;
    for (auto _ : state) {
        Advance(t, 0.0f, 85.0f);
        TimelineLookups(store, t);
        benchmark::DoNotOptimize(t > store.GetFloat("Scene1_LumarisImage_StartTime"));
        benchmark::DoNotOptimize(t > store.GetFloat("Scene1_Clip3_StartTime"));
        benchmark::DoNotOptimize(t < store.GetFloat("Scene1_Clip1_Duration"));
        for (CBound<D3DXVECTOR3>& b : vectors) b.animator.Update(t);
        benchmark::DoNotOptimize(vectors.front().target);
    }
}
BENCHMARK(BM_Frame_Scene1);

// Scene two: the camera vectors and the television parameters read in both passes; blur, title and fade.
void BM_Frame_Scene2(benchmark::State& state) {
    CXmlParser& store = BuiltIn();
    CBound<float> blur(store.GetFloatAnimator("Scene2_Blur"));
    CBound<D3DXVECTOR4> title(store.GetD3DXVECTOR4Animator("Scene2_Lumaris"));
    CBound<D3DXVECTOR4> fade(store.GetD3DXVECTOR4Animator("Scene2_Fade"));
    float t = 85.0f;
    for (auto _ : state) {
        Advance(t, 85.0f, 132.7f);
        TimelineLookups(store, t);
        benchmark::DoNotOptimize(store.GetD3DXVECTOR3("Scene2_Camera_Position"));
        benchmark::DoNotOptimize(store.GetD3DXVECTOR3("Scene2_Camera_LookAt"));
        benchmark::DoNotOptimize(store.GetD3DXVECTOR3("Scene2_Camera_Up"));
        for (const char* pass : {"Scene2_TvBrightnessGlowPass", "Scene2_TvBrightnessRenderPass"}) {
            benchmark::DoNotOptimize(store.GetFloat("Scene2_TvDiffusePercent"));
            benchmark::DoNotOptimize(store.GetFloat("Scene2_TvLerpPercent"));
            benchmark::DoNotOptimize(store.GetD3DXVECTOR3("Scene2_TvPosition"));
            benchmark::DoNotOptimize(store.GetFloat(pass));
            benchmark::DoNotOptimize(store.GetFloat("Scene2_TvFrameLerpPercent"));
            benchmark::DoNotOptimize(store.GetD3DXVECTOR3("Scene2_TvPosition"));
        }
        blur.animator.Update(t);
        if (t < store.GetFloat("Scene2_StartTime") + store.GetFloat("Scene2_LumarisDuration")) title.animator.Update(t);
        if (t > store.GetFloat("Scene2_FadeStart")) fade.animator.Update(t);
        benchmark::DoNotOptimize(blur.target);
    }
}
BENCHMARK(BM_Frame_Scene2);

// Scene four: two times read per frame; four blur animators, title colour and position, fade.
void BM_Frame_Scene4(benchmark::State& state) {
    CXmlParser& store = BuiltIn();
    std::vector<CBound<float>> blur;
    for (const char* id : {"Scene4_BlurAmount", "Scene4_EndBlurAmount", "Scene4_BlurFade", "Scene4_EndBlurFade"})
        blur.emplace_back(store.GetFloatAnimator(id));
    CBound<D3DXVECTOR4> title(store.GetD3DXVECTOR4Animator("Scene4_Lumaris"));
    CBound<D3DXVECTOR3> position(store.GetD3DXVECTOR3Animator("Scene4_LumarisPosition"));
    CBound<D3DXVECTOR4> fade(store.GetD3DXVECTOR4Animator("Scene4_Fade"));
    float t = 132.7f;
    for (auto _ : state) {
        Advance(t, 132.7f, 185.0f);
        TimelineLookups(store, t);
        for (CBound<float>& b : blur) b.animator.Update(t);
        if (t > store.GetFloat("Scene4_LumarisStart")) {
            position.animator.Update(t);
            title.animator.Update(t);
        }
        if (t > store.GetFloat("Scene4_FadeStart")) fade.animator.Update(t);
        benchmark::DoNotOptimize(blur.front().target);
    }
}
BENCHMARK(BM_Frame_Scene4);

// The control panel's reload: parse and fill the store again (the animators made are freed here).
void BM_LoadBuiltInScript(benchmark::State& state) {
    CXmlParser store;
    const char* vectors[] = {"Scene1_Clip1_LookAt", "Scene1_Clip1_Up",     "Scene1_Clip1_Position",
                             "Scene1_Clip2_LookAt", "Scene1_Clip2_Up",     "Scene4_LumarisPosition"};
    const char* vectors4[] = {"Scene2_Lumaris", "Scene2_Fade", "Scene4_Lumaris", "Scene4_Fade"};
    const char* floats[] = {"Scene2_Blur", "Scene4_BlurAmount", "Scene4_BlurFade", "Scene4_EndBlurAmount",
                            "Scene4_EndBlurFade"};
    for (auto _ : state) {
        store.LoadXmlFile("./script/demo.xml");
        state.PauseTiming();
        for (const char* id : vectors) delete store.GetD3DXVECTOR3Animator(id);
        for (const char* id : vectors4) delete store.GetD3DXVECTOR4Animator(id);
        for (const char* id : floats) delete store.GetFloatAnimator(id);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadBuiltInScript);

}  // namespace
