// The device's state tables as a new device holds them, and which of the device's derived GL state each
// render state feeds (so a change marks only that dirty). Add a state here and both follow.
#pragma once
#include <cstdint>

#include "platform/gfx/D3D9.h"

namespace platform::gfx {

// What a render state feeds; bits.
enum RenderStateUse : std::uint8_t {
    kFeedsRaster = 1,          // blend, depth, cull, masks, fill: applied through GlState
    kFeedsFixedFunction = 2,   // the fixed-function program's key
    kFeedsParameters = 4,      // uniforms of the fixed-function programs
};
std::uint8_t RenderStateUses(D3DRENDERSTATETYPE state);

void DefaultRenderStates(DWORD (&states)[D3D_RENDERSTATE_COUNT], bool depthBuffer);
void DefaultSamplerStates(DWORD (&states)[D3D_SAMPLERSTATE_COUNT]);
void DefaultStageStates(DWORD (&states)[D3D_TEXTURESTAGESTATE_COUNT], DWORD stage);
// Every transform starts as the identity.
D3DMATRIX IdentityMatrix();

}  // namespace platform::gfx
