// A stand-in sound device for tests on machines without one: an audio sink ranked above every other, so
// GStreamer's default output takes it first while it is offered. It counts the buffers it is given.
#pragma once

namespace soundtest {

class StandInSoundDevice {
public:
    StandInSoundDevice();
    ~StandInSoundDevice();   // withdraws it: the default output no longer picks it
    StandInSoundDevice(const StandInSoundDevice&) = delete;
    StandInSoundDevice& operator=(const StandInSoundDevice&) = delete;

    bool Offered() const { return m_offered; }
    int Played() const;
    void ResetPlayed();

private:
    bool m_offered = false;
};

}  // namespace soundtest
