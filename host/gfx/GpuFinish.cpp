#include "host/gfx/GpuFinish.h"

#include "platform/gfx/Device.h"

namespace host::gfx {

using namespace platform::gfx;   // the device and its GL objects these services work on

void FinishGpuWork(IDirect3DDevice9* device) {
    if (!device) return;
    static_cast<Device*>(device)->MakeCurrent();
    glFinish();
}

}  // namespace host::gfx
