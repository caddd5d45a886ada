// Per-object render and sampler state overrides with a save stack: push a level, apply the overrides
// (each change saves the device's previous value), draw, pop (the render states go back).
// Sampler states are not put back: a sampler state set here stays in force for later draws.
// A level popped keeps its storage for the next push: a frame's pushes and pops make no heap block.
#pragma once
#include <cstddef>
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
    // Levels [0, m_iStackDepth) are pushed; the ones above are popped levels kept for their storage.
    std::vector<RenderStateLevel> m_RenderStateStack;
    std::vector<SamplerStateLevel> m_SamplerStateStack;   // values saved, never restored
    std::size_t m_iStackDepth = 0;
    std::map<D3DRENDERSTATETYPE, DWORD> m_RenderStates;
    std::vector<SamplerState> m_SamplerStates;
};
