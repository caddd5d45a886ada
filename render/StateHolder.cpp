/*
 * Collects render and sampler state overrides and puts them on the device inside a save level.
 * Adding a state only records it; ApplyStates sends the records through the two setters, which
 * read the device's current value, save it in the top level when it differs and then write the new
 * one. A push must therefore come before an apply or a direct set.
 */
#include "render/StateHolder.h"

#include "core/Log.h"
#include "core/Registry.h"
#include "render/D3DX.h"

void CStateHolder::AddRenderState(D3DRENDERSTATETYPE state, DWORD value) { m_RenderStates[state] = value; }

void CStateHolder::SetAlphaBlend(DWORD srcBlend, DWORD destBlend) {
    AddRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    AddRenderState(D3DRS_SRCBLEND, srcBlend);
    AddRenderState(D3DRS_DESTBLEND, destBlend);
}

// Entries are appended, not merged: a second value for the same sampler and type is applied after
// the first and wins. Render states sit in a map, where it replaces the first.
void CStateHolder::AddSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    m_SamplerStates.emplace_back(sampler, type, value);
}

void CStateHolder::PushStateStack() {
    // Both stacks grow together, so one test serves for both. After push, pop, push the depth is 0
    // and the size 1: the old level is cleared and used again.
    if (m_iStackDepth == m_RenderStateStack.size()) {
        m_RenderStateStack.emplace_back();
        m_SamplerStateStack.emplace_back();
    }
    m_RenderStateStack[m_iStackDepth].clear();
    m_SamplerStateStack[m_iStackDepth].clear();
    ++m_iStackDepth;
}

void CStateHolder::ApplyStates() {
    for (const auto& [state, value] : m_RenderStates) SetRenderState(state, value);
    for (const auto& [sampler, type, value] : m_SamplerStates) SetSamplerState(sampler, type, value);
}

void CStateHolder::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (m_iStackDepth == 0) throw new CErrorException("CD3DX::SetRenderState ERROR: StateStack not pushed");
    IDirect3DDevice9* pDevice = GetDevice();
    DWORD dwCurrent = 0;
    g_hr = pDevice->GetRenderState(state, &dwCurrent);
    // A value already in force is neither saved nor written, so it leaves the pop nothing to undo.
    if (dwCurrent == value) return;
    m_RenderStateStack[m_iStackDepth - 1].emplace_back(state, dwCurrent);
    g_hr = pDevice->SetRenderState(state, value);
}

void CStateHolder::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (m_iStackDepth == 0) throw new CErrorException("CD3DX::SetSamplerState ERROR: StateStack not pushed");
    IDirect3DDevice9* pDevice = GetDevice();
    DWORD dwCurrent = 0;
    g_hr = pDevice->GetSamplerState(sampler, type, &dwCurrent);
    if (dwCurrent == value) return;
    m_SamplerStateStack[m_iStackDepth - 1].emplace_back(sampler, type, dwCurrent);
    g_hr = pDevice->SetSamplerState(sampler, type, value);
}

void CStateHolder::PopStateStack() {
    // A pop without a push is a programming error; report it rather than touch an empty deque.
    if (m_iStackDepth == 0) throw new CErrorException("CD3DX::PopStateStack ERROR: StateStack not pushed");
    IDirect3DDevice9* pDevice = GetDevice();
    for (const auto& [state, previous] : m_RenderStateStack[m_iStackDepth - 1])
        g_hr = pDevice->SetRenderState(state, previous);
    --m_iStackDepth;
}
