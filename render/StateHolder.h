// Per-object render and sampler state overrides with a save stack: push a level, apply the overrides
// (each change saves the device's previous value), draw, pop (the render states go back).
// Sampler states are not put back: a sampler state set here stays in force for later draws.
#pragma once
#include <deque>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/gfx/D3D9.h"

class CStateHolder {
public:
    using RenderStateLevel = std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>>;
    using SamplerState = std::tuple<DWORD, D3DSAMPLERSTATETYPE, DWORD>;   // sampler, type, value
    using SamplerStateLevel = std::vector<SamplerState>;

    CStateHolder() = default;
    virtual ~CStateHolder() = default;

    void AddRenderState(D3DRENDERSTATETYPE state, DWORD value);
    void SetAlphaBlend(DWORD srcBlend, DWORD destBlend);
    void AddSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);

    void PushStateStack();
    void ApplyStates();
    void SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    void SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
    void PopStateStack();

protected:
    std::deque<RenderStateLevel> m_RenderStateStack;
    std::deque<SamplerStateLevel> m_SamplerStateStack;   // values saved, never restored
    std::map<D3DRENDERSTATETYPE, DWORD> m_RenderStates;
    std::vector<SamplerState> m_SamplerStates;
};
