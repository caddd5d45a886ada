/*
 * Shared plumbing for bump-mapped meshes: it builds the effect, loads a mesh with tangents, finds
 * textures among the resources or on disk, and draws. At draw time SetTransformParameters copies
 * the device's current transforms into the effect, so the caller sets those first.
 * DrawSubsetsInFirstPass then runs the geometry through pass 0, after the caller has set the
 * remaining parameters. Direct3D results go to g_hr, while loading an effect or a mesh reports
 * failure by throwing.
 */
#include "fx/BumpMapping.h"

#include "core/LastResult.h"
#include "core/Log.h"
#include "core/Registry.h"
#include "fx/TangentFrame.h"
#include "platform/gfx/D3DXMath.h"
#include "platform/gfx/Effect.h"
#include "platform/gfx/ImageLoader.h"
#include "render/Camera.h"
#include "render/Effect.h"
#include "render/Mesh.h"

CEffect* CreateBumpMapEffect(int iResource) {
    CEffect* pEffect = new CEffect();
    try {
        // Either call may throw; the catch deletes the half-prepared effect and rethrows the same
        // exception, so a caller sees a finished effect or none.
        pEffect->LoadEffectFromResource(iResource);
        pEffect->InitiateTechniceInEffect("bumpmap");
    } catch (...) {
        delete pEffect;
        throw;
    }
    return pEffect;
}

void LoadTangentFrameMesh(CMesh& mesh, const std::string& strMesh, platform::res::MeshUser user) {
    // The name is looked up before the mesh is touched, so an unknown name throws with `mesh` as
    // it was.
    const auto oiResource = platform::res::LookupMesh(strMesh, user);
    if (!oiResource) throw new CErrorException(FormatString("Trying to load unknow TvCube mesh: %s", strMesh.c_str()));
    mesh.LoadMeshFromResource(*oiResource);
    // Tangents are computed from loaded geometry, so this has to follow the load.
    mesh.CreateMeshTangents(g_TangentFrameDecl);
    mesh.OptimizeMesh();
}

void CreateBumpTexture(const std::string& strFile, IDirect3DTexture9** ppTexture) {
    // The resource table is asked first: a name found there wins over a file of the same name on
    // disk.
    if (const auto oiResource = platform::res::Lookup(platform::res::kBumpTextures, strFile))
        g_hr = D3DXCreateTextureFromResourceA(GetDevice(), GetWindowInstance(), MAKEINTRESOURCE(*oiResource),
                                              ppTexture);
    else
        g_hr = D3DXCreateTextureFromFileA(GetDevice(), strFile.c_str(), ppTexture);
}

void CreateCubeTexture(const std::string& strFile, IDirect3DCubeTexture9** ppTexture) {
    if (const auto oiResource = platform::res::Lookup(platform::res::kCubeTextures, strFile))
        g_hr = D3DXCreateCubeTextureFromResourceA(GetDevice(), GetWindowInstance(),
                                                  MAKEINTRESOURCE(*oiResource), ppTexture);
    else
        g_hr = D3DXCreateCubeTextureFromFileA(GetDevice(), strFile.c_str(), ppTexture);
}

void SetTransformParameters(ID3DXEffect* pEffect) {
    IDirect3DDevice9* pDevice = GetDevice();
    D3DXMATRIX matProjection, matView, matWorld;
    g_hr = pDevice->GetTransform(D3DTS_PROJECTION, &matProjection);
    g_hr = pDevice->GetTransform(D3DTS_VIEW, &matView);
    g_hr = pDevice->GetTransform(D3DTS_WORLD, &matWorld);
    D3DXMATRIX matWorldView, matWorldViewProjection, matInverseWorld;
    // Direct3D multiplies row vectors from the left, so the product is world, then view, then
    // projection; swapping the operands would apply them in the wrong order.
    D3DXMatrixMultiply(&matWorldView, &matWorld, &matView);
    D3DXMatrixMultiply(&matWorldViewProjection, &matWorldView, &matProjection);
    D3DXMatrixInverse(&matInverseWorld, nullptr, &matWorld);
    g_hr = pEffect->SetMatrix("worldMatrix", &matWorld);
    g_hr = pEffect->SetMatrix("inverseWorldMatrix", &matInverseWorld);
    g_hr = pEffect->SetMatrix("worldViewProjectionMatrix", &matWorldViewProjection);
    const D3DXVECTOR3& vEye = GetGlobalCamera()->m_vEye;
    const float afEye[3] = {vEye.x, vEye.y, vEye.z};
    g_hr = pEffect->SetFloatArray("viewPosition", afEye, 3);
}

void DrawSubsetsInFirstPass(CEffect* pEffect, ID3DXMesh* pMesh, DWORD dwNumSubsets) {
    ID3DXEffect* pFx = pEffect->m_pEffect;
    // Begin stores the technique's pass count in m_uPasses, yet pass 0 alone is run. Flags of 0
    // make the effect save the device state here and restore it in End.
    g_hr = pFx->Begin(&pEffect->m_uPasses, 0);
    g_hr = pFx->BeginPass(0);
    // Parameters changed between BeginPass and here would need CommitChanges to reach the device,
    // so callers set them all beforehand.
    for (DWORD i = 0; i < dwNumSubsets; ++i) g_hr = pMesh->DrawSubset(i);
    g_hr = pFx->EndPass();
    g_hr = pFx->End();
}
