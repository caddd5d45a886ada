// Waiting for the GPU: a frame's work then lies inside its measured time, even on renderers (llvmpipe)
// that defer it until the next synchronising call.
#pragma once
#include "platform/gfx/D3D9.h"

namespace host::gfx {

// Returns once every command given so far on the device's context has been carried out.
void FinishGpuWork(IDirect3DDevice9* device);

}  // namespace host::gfx
