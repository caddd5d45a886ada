// Soak: 200 reloads of the built-in script with two registered scenes that take their animators as the
// production's reloading scenes do (fetch, clear the object's list, adopt; one fetched and held without a
// list), and one scene that fetched once at its construction and never again. Reports the heap in use
// before and after, so a reload that leaves anything behind shows as growth per reload.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>

#include "render/AnimatorHolder.h"
#include "script/Animator.h"
#include "script/XmlControlable.h"
#include "script/XmlParser.h"

namespace {

double HeapInUse() { return static_cast<double>(mallinfo2().uordblks); }

// Takes what the reloading scenes take: three lists replaced per reload and one animator only held.
class CReloadingScene : public CXmlControlable {
public:
    explicit CReloadingScene(CXmlParser& store) : m_Store(store) {
        m_Store.AddControlable(this);
        UpdateFromXml();
    }
    ~CReloadingScene() override {
        m_Store.RemoveControlable(this);
        m_Blur.ClearAnimators();
        m_Title.ClearAnimators();
        m_Fade.ClearAnimators();
    }
    void UpdateFromXml() override {
        m_Blur.ClearAnimators();
        for (const char* id : {"Scene4_BlurAmount", "Scene4_EndBlurAmount", "Scene4_BlurFade", "Scene4_EndBlurFade"}) {
            CAnimator<float>* p = m_Store.GetFloatAnimator(id);
            p->m_pTarget = &m_fBlur;
            m_Blur.AddAnimator(p);
        }
        CAnimator<D3DXVECTOR4>* pTitle = m_Store.GetD3DXVECTOR4Animator("Scene4_Lumaris");
        pTitle->m_pTarget = &m_vColor;
        m_Title.ClearAnimators();
        m_Title.AddAnimator(pTitle);
        // Held, updated by the scene itself, in no list: the scene is its only owner.
        delete m_pTitlePosition;
        m_pTitlePosition = m_Store.GetD3DXVECTOR3Animator("Scene4_LumarisPosition");
        m_pTitlePosition->m_pTarget = &m_vPosition;
        CAnimator<D3DXVECTOR4>* pFade = m_Store.GetD3DXVECTOR4Animator("Scene4_Fade");
        pFade->m_pTarget = &m_vColor;
        m_Fade.ClearAnimators();
        m_Fade.AddAnimator(pFade);
    }
    void Frame(float t) {
        m_Blur.UpdateAnimators(t);
        m_Title.UpdateAnimators(t);
        m_pTitlePosition->Update(t);
        m_Fade.UpdateAnimators(t);
    }

private:
    CXmlParser& m_Store;
    CAnimatorHolder m_Blur, m_Title, m_Fade;
    CAnimator<D3DXVECTOR3>* m_pTitlePosition = nullptr;
    float m_fBlur = 0;
    D3DXVECTOR3 m_vPosition{};
    D3DXVECTOR4 m_vColor{};
};

void BM_Soak_200ScriptReloads(benchmark::State& state) {
    for (auto _ : state) {
        CXmlParser store;
        store.LoadXmlFile("./script/demo.xml");
        // Scene one: fetched once, held for good, never told of reloads.
        std::unique_ptr<CAnimator<D3DXVECTOR3>> pOrbit(store.GetD3DXVECTOR3Animator("Scene1_Clip1_Position"));
        D3DXVECTOR3 vOrbit{};
        pOrbit->m_pTarget = &vOrbit;
        CReloadingScene scene(store);
        store.Reload();   // the first reload makes every allocation a reload makes
        const double before = HeapInUse();
        for (int i = 0; i < 200; ++i) {
            store.Reload();
            scene.Frame(140.0f + static_cast<float>(i) * 0.1f);
            pOrbit->Update(static_cast<float>(i) * 0.1f);
        }
        const double after = HeapInUse();
        state.counters["heap_before_B"] = before;
        state.counters["heap_after_200_B"] = after;
        state.counters["growth_per_reload_B"] = (after - before) / 200.0;
    }
}
BENCHMARK(BM_Soak_200ScriptReloads)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
