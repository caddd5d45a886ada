// Sound building blocks for the generators: a band-limited saw, a state-variable filter, a plate-like
// reverb, white noise and a stereo buffer. All deterministic and allocation-free per sample.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

namespace kit {

// Makes and shapes sound one sample at a time. The oscillator, filter, noise and reverb carry
// their state from call to call, so each voice or channel needs its own object, and Saw and Svf
// need Set before they give useful output. Stereo gathers the results by sample index. The note
// conversion doubles the frequency every 12 steps from 440 Hz at note 69, so note 81 gives 880 Hz.
inline float MidiHz(float note) { return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f); }

// Saw with polyBLEP edges: no aliasing whistle on high notes.
struct Saw {
    // phase runs from 0 up to 1 and inc is its step per sample. inc must stay below 0.5, or the
    // two edge zones in Next overlap.
    float phase = 0, inc = 0;
    void Set(float hz, float rate) { inc = hz / rate; }
    float Next() {
        // The plain ramp jumps from 1 to -1 at the wrap. Within one step of it on either side, a
        // parabola bends the ramp so that both ends meet at 0. With inc at 0 neither branch runs,
        // so nothing divides by zero.
        float v = 2 * phase - 1;
        if (phase < inc) {
            const float t = phase / inc;
            v -= t + t - t * t - 1;
        } else if (phase > 1 - inc) {
            const float t = (phase - 1) / inc;
            v -= t * t + t + t + 1;
        }
        phase += inc;
        if (phase >= 1) phase -= 1;
        return v;
    }
};

// Zero-delay-feedback state-variable filter: low, band and high pass from one state.
struct Svf {
    float ic1 = 0, ic2 = 0, a1 = 0, a2 = 0, a3 = 0, k = 1;
    void Set(float cutoff, float q, float rate) {
        // tan has a pole at half the sample rate; stopping at 0.45 of the rate keeps g at about
        // 6.3 or less. q must not be zero.
        const float c = std::fmin(cutoff, rate * 0.45f);
        const float g = std::tan(3.14159265f * c / rate);
        k = 1.0f / q;
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    // Advances the state by one sample. The outputs satisfy lp + k * bp + hp = v0.
    void Run(float v0, float& lp, float& bp, float& hp) {
        const float v3 = v0 - ic2;
        const float v1 = a1 * ic1 + a2 * v3;
        const float v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2 * v1 - ic1;
        ic2 = 2 * v2 - ic2;
        lp = v2;
        bp = v1;
        hp = v0 - k * v1 - v2;
    }
    // Each of these three runs the filter, so call just one per sample; use Run when several
    // outputs are needed.
    float Low(float v) { float l, b, h; Run(v, l, b, h); return l; }
    float Band(float v) { float l, b, h; Run(v, l, b, h); return b; }
    float High(float v) { float l, b, h; Run(v, l, b, h); return h; }
};

struct WhiteNoise {
    std::uint32_t s;
    // Seed 0 must not become state 0, which the shifts in Next could not leave.
    explicit WhiteNoise(std::uint32_t seed) : s(seed * 747796405u + 2891336453u) {}
    float Next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<float>(s) * (2.0f / 4294967296.0f) - 1.0f;
    }
};

struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(std::size_t n = 0) : l(n, 0.0f), r(n, 0.0f) {}
    std::size_t Size() const { return l.size(); }
    // Equal-power pan: -1 left, 0 centre, +1 right.
    void Add(std::size_t i, float v, float pan = 0) {
        // Sounds that ring past the end are cut off here, so callers need no check.
        if (i >= l.size()) return;
        const float a = (pan + 1) * 0.785398f;
        l[i] += v * std::cos(a);
        r[i] += v * std::sin(a);
    }
};

// A Schroeder-Moorer reverb: eight damped combs and four allpasses per side, sides slightly detuned.
class Reverb {
public:
    // The delays are given in samples at 44100 Hz and scaled: at 48000 Hz, 1116 becomes 1214.
    Reverb(float room, float damp, float rate) {
        static const int combs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        static const int alls[4] = {556, 441, 341, 225};
        const float scale = rate / 44100.0f;
        for (int side = 0; side < 2; ++side) {
            for (int i = 0; i < 8; ++i) m_comb[side][i].buf.assign(static_cast<std::size_t>((combs[i] + side * 23) * scale), 0.0f);
            for (int i = 0; i < 4; ++i) m_all[side][i].buf.assign(static_cast<std::size_t>((alls[i] + side * 23) * scale), 0.0f);
        }
        m_feedback = room;
        m_damp = damp;
    }
    void Process(float in, float& outL, float& outR) {
        float out[2] = {0, 0};
        for (int side = 0; side < 2; ++side) {
            for (Comb& c : m_comb[side]) {
                float& cell = c.buf[c.pos];
                const float y = cell;
                // The low-pass sits inside the feedback loop, so high tones die away faster. For
                // the echo to fade, m_feedback must stay below 1.
                c.store = y * (1 - m_damp) + c.store * m_damp;
                cell = in * 0.015f + c.store * m_feedback;
                if (++c.pos == c.buf.size()) c.pos = 0;
                out[side] += y;
            }
            for (Comb& a : m_all[side]) {
                float& cell = a.buf[a.pos];
                // The old cell is needed for both the output and the new cell, so y is taken
                // before the write.
                const float y = cell - out[side];
                cell = out[side] + cell * 0.5f;
                if (++a.pos == a.buf.size()) a.pos = 0;
                out[side] = y;
            }
        }
        outL = out[0];
        outR = out[1];
    }

private:
    struct Comb {
        std::vector<float> buf;
        std::size_t pos = 0;
        float store = 0;
    };
    Comb m_comb[2][8], m_all[2][4];
    float m_feedback, m_damp;
};

}  // namespace kit
