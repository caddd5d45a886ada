/*
 * Compiles an effect from the program's resources and selects the technique to run. Loading comes
 * first, because the technique is looked up in the effect it made, and it needs the registered
 * device and window instance. Failures are thrown as pointers to CErrorException, so a handler has
 * to catch a pointer.
 */
#include "render/Effect.h"

#include "core/Log.h"
#include "core/Registry.h"
#include "render/D3DX.h"

CEffect::CEffect() : m_pEffect(nullptr), m_uPasses(0) {}

CEffect::~CEffect() {
    if (m_pEffect) m_pEffect->Release();
}

void CEffect::LoadEffectFromResource(int iId) {
    g_Log.StartScope("CEffect::LoadEffectFromResource");
    g_Log.Append("- Loading effect resouce: ").AppendInt(iId).EndLine(g_cEndLine);
    ID3DXBuffer* pErrors = nullptr;
    g_hr = D3DXCreateEffectFromResourceA(GetDevice(), GetWindowInstance(), MAKEINTRESOURCE(iId), nullptr,
                                         nullptr, 0, nullptr, &m_pEffect, &pErrors);
    if (FAILED(g_hr)) {
        // Without a compiler text (no such resource, no device) the result code is all that is known.
        const std::string strError =
            pErrors ? static_cast<const char*>(pErrors->GetBufferPointer())
                    : FormatString("no effect made from resource %d, hr=0x%x", iId, static_cast<unsigned>(g_hr));
        // strError already holds its own copy of the compiler's text, so the buffer can go before
        // the message is used.
        if (pErrors) pErrors->Release();
        g_Log.Append("EFFECT COMPILE ERROR: ").Append(strError).EndLine(g_cEndLine);
        throw new CErrorException(FormatString("Effect complie error: %s", strError.c_str()));
    }
    g_Log.EndScope();
}

HRESULT CEffect::InitiateTechniceInEffect(const char* szName) {
    g_Log.StartScope("CEffect::InitiateTechniceInEffect");
    g_Log.Append("- Initiate technice: ").Append(szName).EndLine(g_cEndLine);
    // With no effect loaded the handle is null too, so that case ends in the same exception as an
    // unknown name.
    D3DXHANDLE hTechnique = m_pEffect ? m_pEffect->GetTechniqueByName(szName) : nullptr;
    if (!hTechnique) throw new CErrorException("Effect Techique not found!");
    g_hr = m_pEffect->SetTechnique(hTechnique);
    g_Log.EndScope();
    return g_hr;
}
