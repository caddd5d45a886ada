/*
 * Backs D3D9 vertex and index buffers with a GL buffer and a CPU copy, and answers vertex
 * declaration queries from stored data. The interface classes pass locking on to their GlBuffer:
 * Lock hands out a pointer into the CPU copy, the caller writes there, and Unlock sends the locked
 * range to GL. Until Unlock, GL still has the old contents of that range.
 */
#include "platform/gfx/VertexBuffer.h"

#include <cstring>

#include "platform/gfx/GlCompat.h"
#include "platform/gfx/GlContext.h"
#include "platform/gfx/GlDebug.h"

namespace platform::gfx {

// The shadow is allocated even when there is no context or the size is 0. In those cases m_buffer
// stays 0, which Valid reports and which makes Unlock and the destructor skip their GL work.
GlBuffer::GlBuffer(UINT size, bool elements) : m_shadow(size) {
    GlContext* c = GlContext::Get();
    if (!c || size == 0) return;
    c->Ensure();
    m_buffer = elements ? NewElementBuffer() : NewBuffer();
    BufferStorage(m_buffer, size);
}

GlBuffer::~GlBuffer() {
    if (!m_buffer) return;
    // A 1000-byte buffer reports 2000 bytes freed.
    GlContext::Get()->StorageFreed(2 * m_shadow.size());   // GL's copy and the shadow
    // The lambda takes the buffer name by value, so it does not depend on this object's members.
    DeleteGl([b = m_buffer] {
        glDeleteBuffers(1, &b);
        GlContext::Get()->BufferDeleted(b);
    });
}

HRESULT GlBuffer::Lock(UINT offset, UINT size, void** data, DWORD) {
    // One lock at a time. Refusing an offset past the end also keeps the subtraction below from
    // wrapping.
    if (!data || m_locked || offset > m_shadow.size()) return D3DERR_INVALIDCALL;
    // Size 0 means the rest of the buffer: offset 200 in 1000 bytes locks 800. An offset right at
    // the end gives an empty lock, which succeeds and uploads nothing.
    if (size == 0) size = static_cast<UINT>(m_shadow.size()) - offset;
    if (offset + size > m_shadow.size()) return D3DERR_INVALIDCALL;
    m_lockOffset = offset;
    m_lockSize = size;
    m_locked = true;
    *data = m_shadow.data() + offset;
    return D3D_OK;
}

HRESULT GlBuffer::Unlock() {
    if (!m_locked) return D3DERR_INVALIDCALL;
    m_locked = false;
    // An empty range, or a buffer without a GL name, still unlocks successfully; there is just
    // nothing to send.
    if (m_lockSize && m_buffer) {
        const GlOperation op("Unlock");
        GlContext::Get()->Ensure();
        BufferSubData(m_buffer, m_lockOffset, m_lockSize, m_shadow.data() + m_lockOffset);
    }
    return D3D_OK;
}

VertexBuffer::VertexBuffer(DeviceLinkPtr device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : m_device(std::move(device)),
      m_buffer(length, false),
      m_desc{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf} {}

HRESULT VertexBuffer::QueryInterface(REFIID iid, void** object) {
    return QueryUnknown(static_cast<IDirect3DVertexBuffer9*>(this), iid, object);
}
HRESULT VertexBuffer::GetDevice(IDirect3DDevice9** device) { return LinkedDevice(m_device, device); }
HRESULT VertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    return m_buffer.Lock(offset, size, data, flags);
}
HRESULT VertexBuffer::Unlock() { return m_buffer.Unlock(); }
HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = m_desc;
    return D3D_OK;
}

// The length is in bytes, not indices: 300 indices of 16 bits need 600.
IndexBuffer::IndexBuffer(DeviceLinkPtr device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : m_device(std::move(device)),
      m_buffer(length, true),
      m_desc{format, D3DRTYPE_INDEXBUFFER, usage, pool, length} {}

HRESULT IndexBuffer::QueryInterface(REFIID iid, void** object) {
    return QueryUnknown(static_cast<IDirect3DIndexBuffer9*>(this), iid, object);
}
HRESULT IndexBuffer::GetDevice(IDirect3DDevice9** device) { return LinkedDevice(m_device, device); }
HRESULT IndexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    return m_buffer.Lock(offset, size, data, flags);
}
HRESULT IndexBuffer::Unlock() { return m_buffer.Unlock(); }
HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = m_desc;
    return D3D_OK;
}

VertexDeclaration::VertexDeclaration(DeviceLinkPtr device, std::vector<D3DVERTEXELEMENT9> elements,
                                     VertexLayout layout)
    : m_device(std::move(device)), m_elements(std::move(elements)), m_layout(std::move(layout)) {}

HRESULT VertexDeclaration::QueryInterface(REFIID iid, void** object) {
    return QueryUnknown(static_cast<IDirect3DVertexDeclaration9*>(this), iid, object);
}
HRESULT VertexDeclaration::GetDevice(IDirect3DDevice9** device) { return LinkedDevice(m_device, device); }
// With null elements this just reports the count, so a caller can size its array first. The
// incoming count is not read as a capacity: the array must have room for every element, end marker
// included.
HRESULT VertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) {
    if (!count) return D3DERR_INVALIDCALL;
    if (elements) std::memcpy(elements, m_elements.data(), m_elements.size() * sizeof(D3DVERTEXELEMENT9));
    *count = static_cast<UINT>(m_elements.size());
    return D3D_OK;
}

}  // namespace platform::gfx
