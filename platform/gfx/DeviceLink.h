// How a resource reaches the device that made it without keeping it alive: the device clears the
// link when it goes, and GetDevice on an orphaned resource then fails.
#pragma once
#include <memory>

#include "platform/gfx/D3D9.h"

namespace platform::gfx {

struct DeviceLink {
    IDirect3DDevice9* device = nullptr;
};
using DeviceLinkPtr = std::shared_ptr<DeviceLink>;

inline HRESULT LinkedDevice(const DeviceLinkPtr& link, IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    *device = link ? link->device : nullptr;
    if (!*device) return D3DERR_INVALIDCALL;
    (*device)->AddRef();
    return D3D_OK;
}

// QueryInterface of the device's objects: they hand out IUnknown only; callers know their types.
inline HRESULT QueryUnknown(IUnknown* self, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
    self->AddRef();
    *object = self;
    return S_OK;
}

}  // namespace platform::gfx
