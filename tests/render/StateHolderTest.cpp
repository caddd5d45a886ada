// The state stack: saving setters, restoring pops, the errors and the sampler states left in force.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "RenderTestSupport.h"
#include "render/StateHolder.h"

namespace {

// Sees the pushed levels of a holder's stacks.
class CProbe : public CStateHolder {
public:
    // Covers only the first m_iStackDepth entries, the levels now pushed, whatever else the
    // container still holds. The span is a view, so take a new one after each push or pop.
    std::span<const RenderStateLevel> RenderStack() const { return {m_RenderStateStack.data(), m_iStackDepth}; }
    // The same depth counts for both stacks: one push opens a level in each, even if only render
    // states are set.
    std::span<const SamplerStateLevel> SamplerStack() const { return {m_SamplerStateStack.data(), m_iStackDepth}; }
};

class StateHolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_reg.Ok());
        dev = GetDevice();
        // The baseline the demo timeline sets.
        dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
        dev->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
        // Lighting off, culling CCW and the depth test on are what the tests below override and,
        // for the most part, expect to find again after the pop.
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
        dev->SetRenderState(D3DRS_AMBIENT, 0x00FFFFFF);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    }
    // Asks the device itself, so the tests see what really took effect and not what the holder
    // believes it set.
    DWORD State(D3DRENDERSTATETYPE s) {
        DWORD v = 0;
        dev->GetRenderState(s, &v);
        return v;
    }
    DWORD Sampler(DWORD sampler, D3DSAMPLERSTATETYPE s) {
        DWORD v = 0;
        dev->GetSamplerState(sampler, s, &v);
        return v;
    }

    rendertest::RegisteredDevice m_reg;
    IDirect3DDevice9* dev = nullptr;
};

// AddRenderState only notes the override. PushStateStack opens a level, ApplyStates sets the
// device and saves the old values in that level, and PopStateStack writes them back; the calls
// have to come in this order.
TEST_F(StateHolderTest, OverridesAreSetSavedAndRestoredOnPop) {
    CProbe holder;
    holder.AddRenderState(D3DRS_ZENABLE, FALSE);
    holder.AddRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    holder.PushStateStack();
    holder.ApplyStates();
    EXPECT_EQ(State(D3DRS_ZENABLE), static_cast<DWORD>(FALSE));
    EXPECT_EQ(State(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
    ASSERT_EQ(holder.RenderStack().size(), 1u);
    // The level holds the values from before the override, not the new ones.
    const CStateHolder::RenderStateLevel saved{{D3DRS_ZENABLE, D3DZB_TRUE}, {D3DRS_CULLMODE, D3DCULL_CCW}};
    EXPECT_EQ(holder.RenderStack().back(), saved);
    holder.PopStateStack();
    EXPECT_EQ(State(D3DRS_ZENABLE), static_cast<DWORD>(D3DZB_TRUE));
    EXPECT_EQ(State(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
    EXPECT_TRUE(holder.RenderStack().empty());
}

// A state is saved only if the override changes it. An object that changes such a state by other
// means while drawing therefore leaves its change behind.
TEST_F(StateHolderTest, OverrideEqualToTheDeviceValueSavesAndRestoresNothing) {
    CProbe holder;
    holder.AddRenderState(D3DRS_LIGHTING, FALSE);   // already FALSE on the baseline
    holder.PushStateStack();
    holder.ApplyStates();
    EXPECT_TRUE(holder.RenderStack().back().empty());
    dev->SetRenderState(D3DRS_LIGHTING, TRUE);      // changed behind the holder's back while drawing
    holder.PopStateStack();
    EXPECT_EQ(State(D3DRS_LIGHTING), static_cast<DWORD>(TRUE));   // not put back
}

TEST_F(StateHolderTest, RenderOverridesApplyInStateNumberOrder) {
    CProbe holder;
    holder.AddRenderState(D3DRS_LIGHTING, TRUE);                 // 137
    // Adds three overrides at once: source blend, destination blend and the switch that enables
    // blending.
    holder.SetAlphaBlend(D3DBLEND_SRCCOLOR, D3DBLEND_ONE);       // 27, 19, 20
    holder.AddRenderState(D3DRS_ZENABLE, FALSE);                 // 7
    holder.AddRenderState(D3DRS_LIGHTING, TRUE);                 // a repeat replaces
    holder.PushStateStack();
    holder.ApplyStates();
    std::vector<DWORD> order;
    // The saved level lists states in the order they were set, which makes the order of
    // application visible. It shows only states that changed, so each override here differs from
    // the device's value.
    for (const auto& [state, previous] : holder.RenderStack().back()) order.push_back(state);
    // Numerically 7, 19, 20, 27, 137, whatever the order of the Add calls; lighting was added
    // twice and appears once.
    EXPECT_EQ(order, (std::vector<DWORD>{D3DRS_ZENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_ALPHABLENDENABLE,
                                         D3DRS_LIGHTING}));
    EXPECT_EQ(State(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCCOLOR));
    EXPECT_EQ(State(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(TRUE));
    holder.PopStateStack();
    // SetUp does not touch the blend states, so these are Direct3D's defaults: one, zero and
    // blending off.
    EXPECT_EQ(State(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_EQ(State(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ZERO));
    EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(FALSE));
}

// Unlike render states, sampler states are not written back: the pop drops the saved level and
// leaves the device alone. An object that depends on a particular addressing or filter must set it
// itself.
TEST_F(StateHolderTest, SamplerStatesStayInForceAfterThePop) {
    CProbe first;
    first.AddSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    first.AddSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    first.AddSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);   // duplicates are applied again
    first.PushStateStack();
    first.ApplyStates();
    // Three overrides were applied, but only the first two changed anything: wrap to clamp and
    // point to linear.
    ASSERT_EQ(first.SamplerStack().back().size(), 2u);   // the duplicate found the value already set
    first.PopStateStack();
    EXPECT_TRUE(first.SamplerStack().empty());
    // The next object, which sets nothing, draws with clamp addressing and linear filtering.
    CProbe next;
    // A holder without overrides still goes through the full cycle, which shows that an empty
    // level resets nothing.
    next.PushStateStack();
    next.ApplyStates();
    next.PopStateStack();
    EXPECT_EQ(Sampler(0, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_CLAMP));
    EXPECT_EQ(Sampler(0, D3DSAMP_MAGFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
}

TEST_F(StateHolderTest, DrawingTwiceInAFramePushesAndPopsTwice) {
    CProbe holder;
    holder.AddRenderState(D3DRS_ZENABLE, FALSE);
    // Only the first draw changes this sampler state. It survives the pop, so the second draw
    // finds linear already set, whereas the depth state has to be set and saved again.
    holder.AddSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    for (int draw = 0; draw < 2; ++draw) {
        holder.PushStateStack();
        holder.ApplyStates();
        EXPECT_EQ(holder.RenderStack().size(), 1u);
        EXPECT_EQ(holder.RenderStack().back().size(), 1u);   // Z is saved each time: the pop restored it
        holder.PopStateStack();
    }
    EXPECT_TRUE(holder.RenderStack().empty());
    EXPECT_TRUE(holder.SamplerStack().empty());
    EXPECT_EQ(State(D3DRS_ZENABLE), static_cast<DWORD>(D3DZB_TRUE));
}

// Setting a state needs an open level to save the old value in, so a setter called without one
// throws instead of changing the device for good.
TEST_F(StateHolderTest, SettersWithoutAPushRaiseTheStackErrors) {
    struct Case {
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*call)(CStateHolder&);
        const char* text;
    };
    const Case cases[] = {
        {[](CStateHolder& h) { h.SetRenderState(D3DRS_ZENABLE, FALSE); },
         "CD3DX::SetRenderState ERROR: StateStack not pushed"},
        {[](CStateHolder& h) { h.SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP); },
         "CD3DX::SetSamplerState ERROR: StateStack not pushed"},
        {[](CStateHolder& h) {
             // Adding the override is allowed without a push. The error comes from ApplyStates,
             // which sets render states through SetRenderState and so reports that method's text.
             h.AddRenderState(D3DRS_ZENABLE, FALSE);
             h.ApplyStates();
         },
         "CD3DX::SetRenderState ERROR: StateStack not pushed"},
    };
    for (const Case& c : cases) {
        // A new holder for each case, so overrides noted in one do not carry over to the next.
        CStateHolder holder;
        try {
            c.call(holder);
            // Not a fatal failure, so the remaining cases still run.
            ADD_FAILURE() << "no exception for " << c.text;
        } catch (CErrorException* e) {
            EXPECT_EQ(e->GetText(), c.text);
            // The errors are thrown as heap pointers, so the handler has to free them.
            delete e;
        }
    }
    // The depth test is still on, so the missing push was noticed before the device was touched.
    EXPECT_EQ(State(D3DRS_ZENABLE), static_cast<DWORD>(D3DZB_TRUE));   // nothing was set
}

// With no level open there is nothing to restore and the depth cannot go below zero, so an
// unmatched pop throws. This makes an unbalanced push and pop show up at the faulty call.
TEST_F(StateHolderTest, PopWithoutAPushIsReportedNotIgnored) {
    CStateHolder holder;
    try {
        holder.PopStateStack();
        ADD_FAILURE() << "no exception";
    } catch (CErrorException* e) {
        EXPECT_EQ(e->GetText(), "CD3DX::PopStateStack ERROR: StateStack not pushed");
        delete e;
    }
}

}  // namespace
