// The uniforms of the fixed-function interface (FixedFunction.h) in any program that declares them:
// matrices, material, ambient, lights, texture factor and alpha reference. Each program keeps its uniform
// locations and the versions it was last sent, so a draw sends only what changed since that program's last.
#pragma once
#include <epoxy/gl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/gfx/D3D9.h"

namespace platform::gfx {

struct DeviceLight {
    D3DLIGHT9 light;
    bool enabled = false;
};

// The device state the uniforms are made of. The versions grow whenever their part changes: matrices
// (world, view, projection), parameters (material, lights, view, ambient, texture factor, alpha reference).
struct FixedInputs {
    const D3DMATRIX& world;
    const D3DMATRIX& view;
    const D3DMATRIX& projection;
    const D3DMATERIAL9& material;
    const std::map<DWORD, DeviceLight>& lights;
    const DWORD* renderStates;
    std::uint64_t matrixVersion, paramVersion;
};

class FixedUniforms {
public:
    FixedUniforms();
    ~FixedUniforms();
    // Sends what `program` (the bound one) has not had yet.
    void Upload(GLuint program, const FixedInputs& in);

private:
    struct ProgramInfo;
    ProgramInfo& InfoFor(GLuint program);
    void DeriveMatrices(const FixedInputs& in);

    std::unordered_map<GLuint, std::unique_ptr<ProgramInfo>> m_programs;
    std::uint64_t m_derivedVersion = 0;   // matrix version the products below were made from
    float m_worldView[16], m_worldViewProj[16], m_normal[9];
};

}  // namespace platform::gfx
