/*
 * Supplies D3DX-style loaders with bytes from three sources: reference-counted memory buffers,
 * resources of the program and files on disk. The buffer functions all end in NewBuffer, while the
 * resource and file lookups return an empty optional when there is nothing to give.
 */
#include "platform/gfx/D3DXBuffer.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/gfx/DeviceLink.h"

namespace platform::gfx {

namespace {

class Buffer final : public ID3DXBuffer, RefCounted {
public:
    // The vector zero-fills its bytes and is not resized later, so the pointer handed out stays
    // valid as long as the object lives.
    explicit Buffer(std::size_t size) : m_bytes(size) {}
    HRESULT QueryInterface(REFIID iid, void** object) override { return QueryUnknown(this, iid, object); }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    LPVOID GetBufferPointer() override { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(m_bytes.size()); }

private:
    std::vector<unsigned char> m_bytes;
};

}  // namespace

ID3DXBuffer* NewBuffer(const void* data, std::size_t size) {
    auto* b = new (std::nothrow) Buffer(size);
    // Without source data the buffer keeps its zeros, which is how D3DXCreateBuffer uses it. Size
    // 0 is skipped because GetBufferPointer is then null.
    if (b && data && size) std::memcpy(b->GetBufferPointer(), data, size);
    return b;
}

ID3DXBuffer* NewTextBuffer(const std::string& text) { return NewBuffer(text.c_str(), text.size() + 1); }

std::optional<platform::res::Bytes> FindResource(HMODULE, LPCSTR name, LPCSTR type) {
    if (!name || !type || !IS_INTRESOURCE(name)) return std::nullopt;
    const int number = static_cast<int>(reinterpret_cast<std::uintptr_t>(name));
    // An integer type is a small number stored in the pointer itself, so it must be told apart
    // before the pointer is read as a string.
    if (IS_INTRESOURCE(type)) {
        switch (reinterpret_cast<std::uintptr_t>(type)) {
            case 2: return platform::res::Find("BITMAP", number);
            case 10: return platform::res::Find("RCDATA", number);
            default: return std::nullopt;
        }
    }
    return platform::res::Find(type, number);
}

std::optional<std::vector<unsigned char>> ReadWholeFile(LPCSTR path) {
    if (!path) return std::nullopt;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return std::nullopt;
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    // A zero count from fread means either end of file or an error, and only the stream can tell
    // which, so ask before closing it. An empty file yields an empty vector, not nullopt.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return std::nullopt;
    return bytes;
}

}  // namespace platform::gfx

HRESULT D3DXCreateBuffer(DWORD numBytes, LPD3DXBUFFER* buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = platform::gfx::NewBuffer(nullptr, numBytes);
    return *buffer ? D3D_OK : E_OUTOFMEMORY;
}
