// Stand-ins for the machine's outputs in tests, whatever the machine has: a sound device ranked above every
// other, so the music's output takes it first while it is offered (it counts the buffers it is given); a
// sound device that refuses to open; a video output that counts how often one is made; and the machine's
// own sound outputs withdrawn for a while.
#pragma once

namespace soundtest {

class StandInSoundDevice {
public:
    StandInSoundDevice();
    ~StandInSoundDevice();   // withdraws it: the output is no longer picked
    StandInSoundDevice(const StandInSoundDevice&) = delete;
    StandInSoundDevice& operator=(const StandInSoundDevice&) = delete;

    bool Offered() const { return m_offered; }
    int Played() const;
    void ResetPlayed();

private:
    bool m_offered = false;
};

// Offered above every other output; opening it fails with kRefusal.
class RefusingSoundDevice {
public:
    static constexpr const char* kName = "lumarisrefusingsink";
    static constexpr const char* kRefusal = "The stand-in device is unplugged";
    RefusingSoundDevice();
    ~RefusingSoundDevice();
    RefusingSoundDevice(const RefusingSoundDevice&) = delete;
    RefusingSoundDevice& operator=(const RefusingSoundDevice&) = delete;
    bool Offered() const { return m_offered; }

private:
    bool m_offered = false;
};

// A video output ranked above every other, counting the instances made while it is offered.
class CountingVideoOutput {
public:
    CountingVideoOutput();
    ~CountingVideoOutput();
    CountingVideoOutput(const CountingVideoOutput&) = delete;
    CountingVideoOutput& operator=(const CountingVideoOutput&) = delete;
    bool Offered() const { return m_offered; }
    int Made() const;

private:
    bool m_offered = false;
};

// Every sound output of the machine (and of the stand-ins above, while they are offered when this is
// made) is out of the choice until this goes, when each gets its rank back.
class NoSoundOutputs {
public:
    NoSoundOutputs();
    ~NoSoundOutputs();
    NoSoundOutputs(const NoSoundOutputs&) = delete;
    NoSoundOutputs& operator=(const NoSoundOutputs&) = delete;

private:
    void* m_withdrawn = nullptr;   // GList of the factories, each with its rank before
};

}  // namespace soundtest
