// Pictures decoded on a worker thread ahead of their loading. Start-up builds its objects one after another
// on the main thread and would decode each picture as it comes to it; queued here, the pictures it is going
// to load are decoded meanwhile on another core, and loading one takes the decoded picture instead.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/Picture.h"

namespace host::gfx {

class PicturesAhead {
public:
    using Bytes = std::span<const unsigned char>;

    // Decodes `files` in this order on one worker thread, holding at most `maxAheadBytes` of decoded
    // pictures that nobody has taken yet. The bytes must stay valid while the object lives.
    PicturesAhead(std::vector<Bytes> files, std::size_t maxAheadBytes);
    // Stops the worker after the picture it is on; pictures not taken are dropped.
    ~PicturesAhead();
    PicturesAhead(const PicturesAhead&) = delete;
    PicturesAhead& operator=(const PicturesAhead&) = delete;

    // For bytes equal to a queued file's, not taken before: ReadPicture's result for them, waiting while
    // the worker decodes them, or decoding them here when it has not come to them yet. False, touching
    // nothing, for any other bytes.
    bool Take(Bytes bytes, platform::gfx::Picture* picture, bool* read, std::string* why);

    // Pictures the worker decoded (taken or not); for tests.
    std::size_t DecodedByWorker() const;

private:
    enum class State { Queued, Decoding, Done, Taken };
    struct Entry {
        Bytes file;
        State state = State::Queued;
        bool read = false;
        platform::gfx::Picture picture;
        std::string why;
    };
    void Work();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::list<Entry> m_entries;   // a list: entries stay where they are while a decode fills one
    std::size_t m_maxAheadBytes;
    std::size_t m_aheadBytes = 0;   // decoded and not taken
    std::size_t m_decodedByWorker = 0;
    bool m_stop = false;
    std::thread m_worker;   // last: starts once the rest is set up
};

// The decoder start-up uses, for the embedded pictures the scenes load; LoadTexture asks it first.
// Stopping drops what nobody took; both do nothing when there is nothing to start or stop.
void DecodeEmbeddedPicturesAhead();
void StopDecodingAhead();
// The decoder LoadTexture asks, or null.
PicturesAhead* ActivePicturesAhead();

}  // namespace host::gfx
