#include "host/gfx/PicturesAhead.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/gfx/Dds.h"
#include "platform/res/Names.h"
#include "platform/res/Resource.h"

namespace host::gfx {

using namespace platform::gfx;   // the device and its GL objects these services work on
namespace res = platform::res;

namespace {

// Decoded pictures waiting to be taken, at most: the worker waits beyond it. The scenes' pictures come to
// about 15 MB decoded; this lets the worker run well ahead without holding them all.
constexpr std::size_t kEmbeddedAheadBytes = 8u << 20;

std::unique_ptr<PicturesAhead> g_active;

}  // namespace

PicturesAhead::PicturesAhead(std::vector<Bytes> files, std::size_t maxAheadBytes) : m_maxAheadBytes(maxAheadBytes) {
    for (Bytes file : files) m_entries.emplace_back().file = file;
    m_worker = std::thread([this] { Work(); });
}

PicturesAhead::~PicturesAhead() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_worker.join();
}

void PicturesAhead::Work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || m_aheadBytes < m_maxAheadBytes; });
        if (m_stop) return;
        const auto next = std::find_if(m_entries.begin(), m_entries.end(),
                                       [](const Entry& e) { return e.state == State::Queued; });
        if (next == m_entries.end()) return;
        next->state = State::Decoding;
        lock.unlock();
        Picture picture;
        std::string why;
        const bool read = ReadPicture(next->file, &picture, &why);
        lock.lock();
        next->read = read;
        next->picture = std::move(picture);
        next->why = std::move(why);
        next->state = State::Done;
        m_aheadBytes += next->picture.bgra.size();
        ++m_decodedByWorker;
        m_changed.notify_all();
    }
}

bool PicturesAhead::Take(Bytes bytes, Picture* picture, bool* read, std::string* why) {
    std::unique_lock lock(m_mutex);
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [bytes](const Entry& e) {
        return e.state != State::Taken && e.file.size() == bytes.size() &&
               (e.file.data() == bytes.data() || std::memcmp(e.file.data(), bytes.data(), bytes.size()) == 0);
    });
    if (it == m_entries.end()) return false;
    if (it->state == State::Queued) {   // not reached yet: decoded here, and the worker passes it by
        it->state = State::Taken;
        lock.unlock();
        *read = ReadPicture(bytes, picture, why);
        return true;
    }
    m_changed.wait(lock, [&] { return it->state == State::Done; });
    m_aheadBytes -= it->picture.bgra.size();
    it->state = State::Taken;
    *read = it->read;
    *picture = std::move(it->picture);
    if (why) *why = std::move(it->why);
    m_changed.notify_all();
    return true;
}

std::size_t PicturesAhead::DecodedByWorker() const {
    std::lock_guard lock(m_mutex);
    return m_decodedByWorker;
}

void DecodeEmbeddedPicturesAhead() {
#ifdef __EMSCRIPTEN__
    return;   // the page has one thread: each picture is decoded when it is loaded, as without this service
#endif
    if (g_active) return;
    std::vector<PicturesAhead::Bytes> files;
    auto add = [&files](std::span<const res::NamedResource> table) {
        for (const res::NamedResource& r : table)
            if (const auto bytes = res::Find(res::kData, r.number); bytes && !IsDds(*bytes)) files.push_back(*bytes);
    };
    // Roughly in the order the scenes load them: one out of order costs a wait, never a picture.
    add(res::kScreenPictures);
    add(res::kMaterialTextures);
    add(res::kBumpTextures);
    if (files.empty()) return;
    g_active = std::make_unique<PicturesAhead>(std::move(files), kEmbeddedAheadBytes);
    SetDecodedPictureSource([](PicturesAhead::Bytes bytes, Picture* picture, bool* read, std::string* why) {
        return g_active && g_active->Take(bytes, picture, read, why);
    });
}

void StopDecodingAhead() {
    SetDecodedPictureSource(nullptr);
    g_active.reset();
}

PicturesAhead* ActivePicturesAhead() { return g_active.get(); }

}  // namespace host::gfx
