/*
 * Finds a live texture already made from the same file bytes, so that it can be used again.
 * Remember adds an entry, Find returns its texture with a new reference, and Forget drops the
 * entries of a store. The table owns nothing, so Forget must run before a remembered store or
 * texture is destroyed. One mutex covers all three.
 */
#include "platform/gfx/SharedTextures.h"

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <tuple>

#include "platform/gfx/Texture.h"

namespace platform::gfx {

namespace {

// Holds a hash and a size instead of the bytes, so the file's memory need not outlive the call.
// The flag keeps cube and other textures of one file apart.
struct Key {
    std::size_t hash, size;
    bool cube;
    auto operator<=>(const Key&) const = default;
};

struct Entry {
    TextureStore* store;
    IUnknown* texture;   // not owned: the entry goes when the texture does
};

std::mutex g_mutex;
// A multimap, since one file may have a texture on each of several devices.
std::multimap<Key, Entry> g_entries;

Key KeyOf(SharedTextures::Bytes bytes, bool bCube) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return {std::hash<std::string_view>{}(text), bytes.size(), bCube};
}

}  // namespace

IUnknown* SharedTextures::Find(IDirect3DDevice9* device, Bytes bytes, bool bCube) {
    const std::lock_guard lock(g_mutex);
    const auto [first, last] = g_entries.equal_range(KeyOf(bytes, bCube));
    for (auto it = first; it != last; ++it) {
        // A texture of a device that has gone stays alive with its owners, but is not handed out again.
        if (it->second.store->LinkedDevicePointer() != device) continue;
        // Taken under the lock; the caller owns this reference and must release it.
        it->second.texture->AddRef();
        return it->second.texture;
    }
    return nullptr;
}

void SharedTextures::Remember(Bytes bytes, bool bCube, TextureStore* store, IUnknown* texture) {
    const std::lock_guard lock(g_mutex);
    g_entries.emplace(KeyOf(bytes, bCube), Entry{store, texture});
    store->MarkShared();
    store->ReleaseCpuCopy();
}

void SharedTextures::Forget(const TextureStore* store) {
    const std::lock_guard lock(g_mutex);
    std::erase_if(g_entries, [store](const auto& entry) { return entry.second.store == store; });
}

}  // namespace platform::gfx
