// Vertex buffers, index buffers and vertex declarations on GL buffer objects.
#pragma once
#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

#include "platform/gfx/D3D9.h"
#include "platform/gfx/DeviceLink.h"
#include "platform/gfx/VertexLayout.h"

namespace platform::gfx {

// A GL buffer with a CPU shadow copy; Unlock sends the locked range.
class GlBuffer {
public:
    // `elements`: the buffer holds indices (see NewElementBuffer).
    GlBuffer(UINT size, bool elements);
    ~GlBuffer();
    // The flags are ignored: a read-only or discarding lock acts like a plain one. The pointer
    // leads into the shadow, so earlier contents can be read back through it.
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    // Fails if nothing is locked. The whole locked range is sent, whether or not the caller
    // changed it, so a narrow lock keeps the upload small.
    HRESULT Unlock();
    GLuint Name() const { return m_buffer; }
    UINT Size() const { return static_cast<UINT>(m_shadow.size()); }
    bool Valid() const { return m_buffer != 0; }
    // Lets the CPU read the contents without asking GL. During a lock it may already show bytes
    // that GL does not have yet.
    const std::vector<std::uint8_t>& Shadow() const { return m_shadow; }

private:
    GLuint m_buffer = 0;
    // Sized once in the constructor and not resized afterwards, so locked pointers stay valid
    // while the buffer lives and Size stays equal to the requested length.
    std::vector<std::uint8_t> m_shadow;
    // The range of the current lock in bytes, meaningful while m_locked is set; Unlock uses it for
    // both the shadow and the GL offset.
    UINT m_lockOffset = 0, m_lockSize = 0;
    // No mutex guards this flag or the range, unlike the lock state of textures.
    bool m_locked = false;
};

// A reference-counted interface around a GlBuffer. Check Valid after construction, since a failed
// GL allocation is not reported in any other way here.
class VertexBuffer final : public IDirect3DVertexBuffer9, RefCounted {
public:
    VertexBuffer(DeviceLinkPtr device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    bool Valid() const { return m_buffer.Valid(); }
    GLuint Name() const { return m_buffer.Name(); }
    const std::vector<std::uint8_t>& Shadow() const { return m_buffer.Shadow(); }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

private:
    DeviceLinkPtr m_device;
    GlBuffer m_buffer;
    // Filled from the constructor's arguments and returned unchanged by GetDesc; usage and pool
    // are recorded but do not alter how the buffer is stored.
    D3DVERTEXBUFFER_DESC m_desc;
};

class IndexBuffer final : public IDirect3DIndexBuffer9, RefCounted {
public:
    IndexBuffer(DeviceLinkPtr device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    bool Valid() const { return m_buffer.Valid(); }
    GLuint Name() const { return m_buffer.Name(); }
    // The index format as given at creation. The buffer itself holds plain bytes, so whoever reads
    // the indices needs this to know their width.
    D3DFORMAT Format() const { return m_desc.Format; }
    const std::vector<std::uint8_t>& Shadow() const { return m_buffer.Shadow(); }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

private:
    DeviceLinkPtr m_device;
    GlBuffer m_buffer;
    D3DINDEXBUFFER_DESC m_desc;
};

// Keeps the elements for GetDeclaration and the layout for drawing code. The constructor does not
// compare the two, so the caller must pass a layout that was built from the same elements.
class VertexDeclaration final : public IDirect3DVertexDeclaration9, RefCounted {
public:
    VertexDeclaration(DeviceLinkPtr device, std::vector<D3DVERTEXELEMENT9> elements, VertexLayout layout);
    const VertexLayout& Layout() const { return m_layout; }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;

private:
    DeviceLinkPtr m_device;
    std::vector<D3DVERTEXELEMENT9> m_elements;   // with the end marker
    VertexLayout m_layout;
};

}  // namespace platform::gfx
