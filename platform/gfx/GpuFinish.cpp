/*
 * Blocks on the device's GL context, made current first because glFinish acts there.
 */
#include "platform/gfx/GpuFinish.h"

#include "platform/gfx/Device.h"

namespace platform::gfx {

void FinishGpuWork(IDirect3DDevice9* device) {
    if (!device) return;
    static_cast<Device*>(device)->MakeCurrent();
    glFinish();
}

}  // namespace platform::gfx
