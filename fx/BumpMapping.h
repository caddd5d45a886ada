// What the two bump-mapped objects share: their effect, their mesh with its tangent frame, their textures
// found by name (exact case) among the resources, any other name read from disk by that path; and the
// transform parameters of their effects.
#pragma once
#include <string>

#include "core/ComRef.h"
#include "platform/gfx/D3D9.h"
#include "platform/gfx/Effect.h"
#include "platform/gfx/Mesh.h"
#include "platform/res/Names.h"

class CEffect;
class CMesh;

// A new effect of `iResource` with the technique "bumpmap"; nothing is left behind when that throws.
CEffect* CreateBumpMapEffect(int iResource);
// Loads the mesh resource named `strMesh` into `mesh` with the tangent frame, or throws when `user` does
// not take that name.
void LoadTangentFrameMesh(CMesh& mesh, const std::string& strMesh, platform::res::MeshUser user);

// Store their result as the last result, untested.
void CreateBumpTexture(const std::string& strFile, IDirect3DTexture9** ppTexture);
void CreateCubeTexture(const std::string& strFile, IDirect3DCubeTexture9** ppTexture);
// Sets the transform parameters from the device's world, view and projection, and the eye of the global camera.
void SetTransformParameters(ID3DXEffect* pEffect);
// Draws every subset of `pMesh` in pass 0 of the effect's current technique.
void DrawSubsetsInFirstPass(CEffect* pEffect, ID3DXMesh* pMesh, DWORD dwNumSubsets);
