// Composes and encodes the soundtrack "Lumaris.mp3" (190 s, 44.1 kHz stereo) in step with the timeline:
//   0–85 s      opening, 124 BPM in A minor: intro, groove, a breakdown at 50.2 s, the peak at 79.2 s
//   85–132.7 s  calm interlude at 80 BPM: pads, electric-piano arpeggios, soft pulse, a swell at the end
//   132.7–190 s finale in B minor: builds to the title at 154 s, climax, outro, last chord fading out
// Bars are cut so that the scene changes fall on bar lines. Everything is synthesised here.
// Usage: gen-music OUTPUT.mp3
#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/kit/Dsp.h"

using namespace kit;

namespace {

constexpr float kRate = 44100;
constexpr double kLength = 190.0;

// A stretch of the song with its own tempo: start and bar are in seconds, transpose in semitones.
struct Section {
    double start, bar;
    int bars, transpose;
    // Turns a musical position into seconds. The count runs on through the section, so bar 2,
    // third sixteenth is 2 * 16 + 2 = 34 when both count from zero.
    double At(double sixteenths) const { return start + sixteenths * bar / 16; }
};
// 44 bars fill 85 s, which makes a bar about 1.932 s. The end is the start of kCalm, so a change
// to one section's times must carry over to the next.
constexpr Section kOpening{0.0, 85.0 / 44, 44, 0};
constexpr Section kCalm{85.0, 47.7 / 16, 16, 0};
// The same bar length as the opening. Bar 11 falls at about 153.95 s, where the title appears; the
// 28 bars end near 186.8 s and leave the rest for the last chord to ring.
constexpr Section kFinale{132.7, 85.0 / 44, 28, 2};

// MIDI note numbers. The root feeds the bass or sub, the four pad notes sound together, and the
// five arp notes are picked by index from a pattern.
struct Chord {
    int root;
    int pad[4];
    int arp[5];
};
// i – VI – III – VII in A minor.
constexpr Chord kDrive[4] = {{45, {57, 60, 64, 69}, {69, 72, 76, 81, 84}},
                             {41, {57, 60, 65, 69}, {65, 69, 72, 77, 81}},
                             {48, {55, 60, 64, 67}, {67, 72, 76, 79, 84}},
                             {43, {55, 59, 62, 67}, {67, 71, 74, 79, 83}}};
// Dm9 – B♭maj7 – Fmaj7 – Cadd9 for the interlude.
constexpr Chord kCalmChords[4] = {{38, {57, 60, 64, 65}, {62, 65, 69, 72, 76}},
                                  {34, {58, 62, 65, 69}, {58, 62, 65, 69, 74}},
                                  {41, {53, 57, 60, 64}, {65, 69, 72, 76, 77}},
                                  {36, {55, 60, 62, 67}, {60, 64, 67, 72, 74}}};

// The bar counts from the start of the phrase, so the same tune can be placed at any bar; pos and
// len are in sixteenths, pitch is a MIDI note.
struct Note {
    int bar, pos, len, pitch;
};
// The hook: eight bars over the drive progression, positions and lengths in sixteenths.
const std::vector<Note> kHook = {
    {0, 0, 3, 76}, {0, 3, 3, 76}, {0, 6, 2, 74}, {0, 8, 4, 72}, {0, 12, 2, 71}, {0, 14, 2, 72},
    {1, 0, 6, 69}, {1, 6, 2, 72}, {1, 8, 6, 77}, {1, 14, 2, 76},
    {2, 0, 3, 79}, {2, 3, 3, 79}, {2, 6, 2, 76}, {2, 8, 4, 72}, {2, 12, 4, 74},
    {3, 0, 6, 71}, {3, 6, 2, 74}, {3, 8, 8, 79},
    {4, 0, 3, 76}, {4, 3, 3, 76}, {4, 6, 2, 79}, {4, 8, 6, 81}, {4, 14, 2, 79},
    {5, 0, 6, 77}, {5, 6, 2, 76}, {5, 8, 8, 72},
    {6, 0, 3, 76}, {6, 3, 3, 74}, {6, 6, 2, 72}, {6, 8, 4, 67}, {6, 12, 4, 72},
    {7, 0, 12, 71}, {7, 12, 4, 74}};
// Long notes for the breakdown.
const std::vector<Note> kLongLine = {{0, 0, 16, 69}, {1, 0, 16, 72}, {2, 0, 16, 76}, {3, 0, 8, 74},
                                     {3, 8, 8, 71}, {4, 0, 16, 76}, {5, 0, 8, 77}, {5, 8, 8, 79}};
// The interlude's bell tune.
const std::vector<Note> kBellTune = {{0, 0, 8, 77}, {0, 8, 8, 76}, {1, 0, 16, 74}, {2, 0, 8, 72}, {2, 8, 8, 69},
                                     {3, 0, 16, 72}, {4, 0, 8, 77}, {4, 8, 8, 79}, {5, 0, 16, 81},
                                     {6, 0, 8, 76}, {6, 8, 8, 72}, {7, 0, 16, 74}};
// Indices into Chord::arp, one per sixteenth, so each must lie in 0–4.
constexpr int kArpPattern[16] = {0, 1, 2, 3, 1, 2, 3, 4, 0, 1, 2, 3, 4, 3, 2, 1};

// Fades the last 30 ms of a note that is cut before it has died away, so the cut never clicks.
float Tail(std::size_t j, std::size_t len) { return std::min(1.0f, static_cast<float>(len - j) / (0.03f * kRate)); }

// The hold time counts from the start of the note, not from the end of the attack. The release
// falls to e^-3, about 5 %, after `release` seconds and keeps falling.
float Env(double t, double attack, double hold, double release) {
    if (t < 0) return 0;
    if (t < attack) return static_cast<float>(t / attack);
    if (t < hold) return 1;
    return static_cast<float>(std::exp(-(t - hold) / release * 3.0));
}

// Builds the song by adding every note at its absolute time into four buses: drums, music, and the
// sends to the delay and the reverb. The arrangement methods fill the buses, and Master then mixes
// them once, so all parts must be in place before it is called. Kick times are also collected, for
// Master to duck the music.
class Song {
public:
    // 190 s make 8,379,000 samples. The buses are sized from N, so N must stay the first member
    // declared, because members are initialised in that order.
    Song() : N(static_cast<std::size_t>(kLength * kRate)), drums(N), music(N), delaySend(N), reverbSend(N, 0.0f) {}

    // A negative time is moved to 0, since converting it to an unsigned index is undefined. There
    // is no upper limit here; the instrument loops stop at N themselves.
    std::size_t Index(double t) const { return static_cast<std::size_t>(std::max(0.0, t) * kRate); }

    // ---- instruments ----

    void Pad(double t0, double dur, const int* notes, int count, float vel, float cutoff, double attack, double release) {
        // Offsets in semitones for four saws per note. Left leans on the first and right on the
        // last, with the middle two in both, which gives width without losing the centre.
        static const float detune[4] = {-0.11f, -0.04f, 0.05f, 0.12f};
        for (int n = 0; n < count; ++n) {
            Saw saw[4];
            for (int k = 0; k < 4; ++k) {
                saw[k].Set(MidiHz(notes[n] + detune[k]), kRate);
                // Different starting phases keep the saws, and the notes of a chord, from
                // beginning in step and adding up to a spike.
                saw[k].phase = 0.25f * k + 0.1f * n;
            }
            Svf fl, fr;
            // Two release times after the hold the envelope is at e^-6, about 0.25 %, so the note
            // can stop there.
            const std::size_t i0 = Index(t0), len = static_cast<std::size_t>((dur + 2 * release) * kRate);
            for (std::size_t j = 0; j < len && i0 + j < N; ++j) {
                // The filter is retuned every 32 samples, often enough for a slow sweep. The sweep
                // uses song time, so it runs on smoothly from one chord's pad to the next.
                if (j % 32 == 0) {
                    const float lfo = 1.0f + 0.25f * std::sin(static_cast<float>((t0 + j / kRate) * 0.7 + n));
                    fl.Set(cutoff * lfo, 0.9f, kRate);
                    fr.Set(cutoff * lfo * 1.05f, 0.9f, kRate);
                }
                const float s0 = saw[0].Next(), s1 = saw[1].Next(), s2 = saw[2].Next(), s3 = saw[3].Next();
                const float e = Env(j / kRate, attack, dur, release) * vel * 0.045f;
                const float l = fl.Low(s0 + 0.6f * s1 + 0.3f * s2) * e, r = fr.Low(s3 + 0.6f * s2 + 0.3f * s1) * e;
                music.l[i0 + j] += l;
                music.r[i0 + j] += r;
                reverbSend[i0 + j] += (l + r) * 0.35f;
            }
        }
    }

    void Arp(double t0, int note, float vel, float cutoff, float pan) {
        Saw a, b;
        a.Set(MidiHz(static_cast<float>(note)), kRate);
        // An octave up and 7 cents sharp, so the two saws beat slowly against each other.
        b.Set(MidiHz(note + 12.07f), kRate);
        Svf f;
        const std::size_t i0 = Index(t0), len = static_cast<std::size_t>(0.4 * kRate);
        for (std::size_t j = 0; j < len && i0 + j < N; ++j) {
            const float t = j / kRate;
            // The cutoff starts at four times its resting value and falls back with a 40 ms time
            // constant, which makes the pluck.
            if (j % 16 == 0) f.Set(cutoff * (1.0f + 3.0f * std::exp(-t / 0.04f)), 1.6f, kRate);
            // After 0.4 s the decay has only reached about 6 %, so Tail is needed to bring the end
            // to silence.
            const float e = std::exp(-t / 0.14f) * std::min(1.0f, t / 0.002f) * Tail(j, len) * vel * 0.16f;
            const float v = f.Low(a.Next() + 0.35f * b.Next()) * e;
            music.Add(i0 + j, v, pan);
            delaySend.Add(i0 + j, v * 0.45f, pan);
            reverbSend[i0 + j] += v * 0.2f;
        }
    }

    void Bass(double t0, double dur, int note, float vel) {
        Saw a;
        a.Set(MidiHz(static_cast<float>(note)), kRate);
        float sub = 0;
        // Phase step per sample, in radians, of the sine that sounds under the saw at the same
        // pitch.
        const float subInc = MidiHz(static_cast<float>(note)) / kRate * 2 * 3.14159265f;
        Svf f;
        const std::size_t i0 = Index(t0), len = static_cast<std::size_t>((dur + 0.05) * kRate);
        for (std::size_t j = 0; j < len && i0 + j < N; ++j) {
            const float t = j / kRate;
            if (j % 16 == 0) f.Set(220.0f + 1600.0f * std::exp(-t / 0.05f), 1.3f, kRate);
            // A 3 ms attack, then a fall to 0.7 over 0.15 s, the level at which the release
            // starts. The 12 ms release is down to about 1.5 % by the end of the extra 0.05 s.
            const float e = std::min(1.0f, t / 0.003f) * (t < dur ? 1.0f - 0.3f * std::min(1.0f, t / 0.15f) : 0.7f * std::exp(-(t - static_cast<float>(dur)) / 0.012f));
            sub += subInc;
            const float v = (f.Low(a.Next()) * 0.6f + std::sin(sub) * 0.55f) * e * vel * 0.42f;
            music.Add(i0 + j, v);
        }
    }

    void Lead(double t0, double dur, int note, float vel, float gain = 1.0f) {
        // Detuning in semitones and stereo places belong together by index: flat voices go left,
        // their sharp partners right, the true pitch in the middle.
        static const float detune[5] = {0, -0.08f, 0.08f, -0.16f, 0.17f};
        static const float pans[5] = {0, -0.5f, 0.5f, -0.85f, 0.85f};
        Saw saw[5];
        for (int k = 0; k < 5; ++k) saw[k].phase = 0.17f * k;
        Svf fl, fr;
        fl.Set(3800, 0.8f, kRate);
        fr.Set(3800, 0.8f, kRate);
        const std::size_t i0 = Index(t0), len = static_cast<std::size_t>((dur + 0.5) * kRate);
        for (std::size_t j = 0; j < len && i0 + j < N; ++j) {
            const float t = j / kRate;
            // This also sets the saws' first pitch, at j = 0, so it must come before Next. Vibrato
            // waits 0.18 s and then grows for a third of a second to 0.12 semitones, so short
            // notes stay straight.
            if (j % 32 == 0) {
                const float vib = t > 0.18f ? 0.12f * std::sin(2 * 3.14159265f * 5.5f * t) * std::min(1.0f, (t - 0.18f) * 3) : 0;
                for (int k = 0; k < 5; ++k) saw[k].Set(MidiHz(note + detune[k] + vib), kRate);
            }
            float l = 0, r = 0;
            for (int k = 0; k < 5; ++k) {
                const float s = saw[k].Next();
                l += s * (1 - pans[k]) * 0.5f;
                r += s * (1 + pans[k]) * 0.5f;
            }
            float e = std::min(1.0f, t / 0.01f);
            // While held, the level settles from 1 towards 0.75, the value from which the release
            // fades.
            e *= t < dur ? 0.75f + 0.25f * std::exp(-t / 0.2f) : 0.75f * std::exp(-(t - static_cast<float>(dur)) / 0.1f);
            e *= vel * 0.05f * gain;
            l = fl.Low(l) * e;
            r = fr.Low(r) * e;
            music.l[i0 + j] += l;
            music.r[i0 + j] += r;
            delaySend.l[i0 + j] += l * 0.3f;
            delaySend.r[i0 + j] += r * 0.3f;
            reverbSend[i0 + j] += (l + r) * 0.3f;
        }
    }

    // Electric piano: a sine modulated by a sine at the same pitch, with a short metallic tine.
    void Bell(double t0, int note, float vel, float pan, double length = 3.0) {
        const float f = MidiHz(static_cast<float>(note));
        const float w = 2 * 3.14159265f * f / kRate;
        const std::size_t i0 = Index(t0), len = static_cast<std::size_t>(length * kRate);
        for (std::size_t j = 0; j < len && i0 + j < N; ++j) {
            const float t = j / kRate;
            // The modulation depth falls from 1.65 towards 0.25, so the strike is bright and the
            // rest of the note nearly a plain sine.
            const float index = 1.4f * std::exp(-t / 0.5f) + 0.25f;
            const float mod = std::sin(w * j) * index;
            float v = std::sin(w * j + mod) + 0.08f * std::sin(w * 14.0f * j) * std::exp(-t / 0.02f);
            // With a length of 2 s the decay alone would still leave about 24 % at the cut, so the
            // end relies on Tail.
            v *= std::exp(-t / 1.4f) * std::min(1.0f, t / 0.002f) * Tail(j, len) * vel * 0.12f;
            music.Add(i0 + j, v, pan);
            // The echo is sent to the opposite side from the note.
            delaySend.Add(i0 + j, v * 0.3f, -pan);
            reverbSend[i0 + j] += v * 0.55f;
        }
    }

    void Sub(double t0, double dur, int note, float vel) {
        const float w = 2 * 3.14159265f * MidiHz(static_cast<float>(note)) / kRate;
        // The extra 1.6 s are two of the 0.8 s releases given to Env.
        const std::size_t i0 = Index(t0), len = static_cast<std::size_t>((dur + 1.6) * kRate);
        for (std::size_t j = 0; j < len && i0 + j < N; ++j)
            music.Add(i0 + j, std::sin(w * j) * Env(j / kRate, 0.25, dur, 0.8) * vel * 0.3f);
    }

    void Kick(double t0, float vel) {
        // Master reads these times to dip the music under each kick; a drum that skipped this line
        // would not duck anything.
        kicks.push_back(t0);
        float phase = 0;
        // Seeding from the start time makes every run give the same samples, while hits at
        // different times get different noise.
        WhiteNoise noise(static_cast<std::uint32_t>(t0 * 1000));
        const std::size_t i0 = Index(t0), len = static_cast<std::size_t>(0.45 * kRate);
        for (std::size_t j = 0; j < len && i0 + j < N; ++j) {
            const float t = j / kRate;
            // The pitch drops from 166 Hz to 46 Hz, so the phase is summed step by step;
            // multiplying time by the current frequency would bend the pitch wrongly.
            phase += 2 * 3.14159265f * (46.0f + 120.0f * std::exp(-t / 0.03f)) / kRate;
            const float v = (std::sin(phase) * std::exp(-t / 0.22f) + noise.Next() * 0.25f * std::exp(-t / 0.0015f)) * Tail(j, len) * vel * 0.85f;
            drums.Add(i0 + j, v);
        }
    }

    void Clap(double t0, float vel) {
        WhiteNoise noise(static_cast<std::uint32_t>(t0 * 977) + 5);
        Svf f;
        f.Set(1300, 1.4f, kRate);
        const std::size_t i0 = Index(t0), len = static_cast<std::size_t>(0.3 * kRate);
        for (std::size_t j = 0; j < len && i0 + j < N; ++j) {
            const float t = j / kRate;
            float e = std::exp(-t / 0.1f) * 0.6f;
            // Three short bursts 11 ms apart over a longer tail sound like several hands.
            for (float b : {0.0f, 0.011f, 0.022f}) e += t >= b ? std::exp(-(t - b) / 0.006f) : 0.0f;
            const float v = f.Band(noise.Next()) * e * vel * 0.55f;
            drums.Add(i0 + j, v, 0.05f);
            reverbSend[i0 + j] += v * 0.5f;
        }
    }

    void Snare(double t0, float vel) {
        WhiteNoise noise(static_cast<std::uint32_t>(t0 * 1013) + 9);
        Svf f;
        f.Set(3000, 0.7f, kRate);
        const std::size_t i0 = Index(t0), len = static_cast<std::size_t>(0.2 * kRate);
        for (std::size_t j = 0; j < len && i0 + j < N; ++j) {
            const float t = j / kRate;
            // Band-passed noise for the wires and a short 185 Hz sine for the drum's body.
            const float v = (f.Band(noise.Next()) * std::exp(-t / 0.07f) + std::sin(2 * 3.14159265f * 185 * t) * std::exp(-t / 0.03f) * 0.6f) * vel * 0.35f;
            drums.Add(i0 + j, v, -0.05f);
            reverbSend[i0 + j] += v * 0.3f;
        }
    }

    void Hat(double t0, float vel, bool open, float pan = 0.15f) {
        WhiteNoise noise(static_cast<std::uint32_t>(t0 * 1531) + 3);
        Svf f;
        f.Set(7500, 0.8f, kRate);
        const float decay = open ? 0.16f : 0.028f;
        // Six decay times leave 0.25 % of the level, so no Tail is needed: about 0.17 s closed and
        // 0.96 s open.
        const std::size_t i0 = Index(t0), len = static_cast<std::size_t>(decay * 6 * kRate);
        for (std::size_t j = 0; j < len && i0 + j < N; ++j)
            drums.Add(i0 + j, f.High(noise.Next()) * std::exp(-(j / kRate) / decay) * vel * 0.16f, pan);
    }

    void Shaker(double t0, float vel) {
        WhiteNoise noise(static_cast<std::uint32_t>(t0 * 733) + 11);
        Svf f;
        f.Set(6000, 1.2f, kRate);
        const std::size_t i0 = Index(t0), len = static_cast<std::size_t>(0.12 * kRate);
        for (std::size_t j = 0; j < len && i0 + j < N; ++j) {
            const float t = j / kRate;
            drums.Add(i0 + j, f.Band(noise.Next()) * std::min(1.0f, t / 0.012f) * std::exp(-t / 0.035f) * vel * 0.12f, -0.3f);
        }
    }

    void Crash(double t0, float vel) {
        // Separate seeds give the two sides unrelated noise, which makes the crash wide.
        WhiteNoise nl(static_cast<std::uint32_t>(t0 * 71) + 1), nr(static_cast<std::uint32_t>(t0 * 71) + 2);
        Svf fl, fr;
        fl.Set(5200, 0.6f, kRate);
        fr.Set(5600, 0.6f, kRate);
        const std::size_t i0 = Index(t0), len = static_cast<std::size_t>(3.0 * kRate);
        for (std::size_t j = 0; j < len && i0 + j < N; ++j) {
            const float e = std::exp(-(j / kRate) / 0.9f) * Tail(j, len) * vel * 0.2f;
            drums.l[i0 + j] += fl.High(nl.Next()) * e;
            drums.r[i0 + j] += fr.High(nr.Next()) * e;
            reverbSend[i0 + j] += (fl.ic2) * e * 0.1f;
        }
    }

    // Filtered noise rising in pitch and level up to t0 + dur.
    void Riser(double t0, double dur, float vel) {
        WhiteNoise nl(static_cast<std::uint32_t>(t0 * 37) + 4), nr(static_cast<std::uint32_t>(t0 * 37) + 8);
        Svf fl, fr;
        const std::size_t i0 = Index(t0), len = static_cast<std::size_t>(dur * kRate);
        for (std::size_t j = 0; j < len && i0 + j < N; ++j) {
            const float x = static_cast<float>(j) / len;
            if (j % 32 == 0) {
                // Raising 30 to the power x gives equal musical steps in equal time: 300 Hz at the
                // start, about 1640 Hz halfway, close to 9000 Hz at the end.
                fl.Set(300.0f * std::pow(30.0f, x), 2.5f, kRate);
                fr.Set(320.0f * std::pow(30.0f, x), 2.5f, kRate);
            }
            // The level is highest at the last sample and then stops dead, so callers end a riser
            // at or just before a crash that covers the cut.
            const float e = x * x * vel * 0.3f;
            drums.l[i0 + j] += fl.Band(nl.Next()) * e;
            drums.r[i0 + j] += fr.Band(nr.Next()) * e;
            reverbSend[i0 + j] += fl.ic1 * e * 0.2f;
        }
    }

    // ---- the arrangement ----

    void Opening() { Drive(kOpening, true); }
    // Shares the chord table with the opening; the section's transpose of 2 lifts it from A minor
    // to B minor.
    void Finale() { Drive(kFinale, false); }

    // The opening and the finale share their instruments and progression; the bar plans differ.
    void Drive(const Section& s, bool opening) {
        const int tr = s.transpose;
        const double bar = s.bar;
        // Both ends are included, so in(b, 8, 25) covers eighteen bars.
        auto in = [](int b, int from, int to) { return b >= from && b <= to; };
        for (int b = 0; b < s.bars; ++b) {
            const Chord& c = kDrive[b % 4];
            const double t = s.At(b * 16.0);
            // The chord table is constant and untransposed, and Pad takes final pitches, so the
            // shifted notes need a copy.
            int pad[4];
            for (int k = 0; k < 4; ++k) pad[k] = c.pad[k] + tr;
            // Plans: which parts play in bar b.
            const bool padOn = opening ? b <= 41 : b <= 24;
            const bool arpOn = opening ? b <= 41 : b <= 24;
            // In the opening, the bars missing between 25 and 34 are the breakdown: bar 26 starts
            // at 50.2 s. In the finale the beat runs from bar 4 to bar 20.
            const bool kick4 = opening ? (in(b, 8, 25) || in(b, 34, 41)) : in(b, 4, 20);
            const bool kick1 = opening ? in(b, 4, 7) || in(b, 30, 33) : in(b, 21, 22);
            const bool bassOn = opening ? (in(b, 8, 25) || in(b, 34, 41)) : in(b, 4, 20);
            const bool rolling = opening ? in(b, 34, 41) : in(b, 11, 20);
            const bool hats = opening ? (in(b, 12, 25) || in(b, 34, 41)) : in(b, 8, 20);
            const bool claps = opening ? (in(b, 16, 25) || in(b, 34, 41)) : in(b, 8, 20);
            // The opening climbs from 450 to 2650 Hz over bars 0–15, holds 2800, drops to 1400 at
            // bar 26 and climbs to 4200 by bar 33. The finale closes by 800 Hz a bar after bar 20
            // and is at 800 in bar 24, the arpeggio's last; one bar more would reach 0.
            float arpCut;
            if (opening)
                arpCut = b < 16 ? 450.0f + 2200.0f * b / 15 : (b < 26 ? 2800.0f : (b < 34 ? 1400.0f + 2800.0f * (b - 26) / 7 : 4200.0f));
            else
                arpCut = b < 11 ? 600.0f + 2600.0f * b / 10 : (b < 21 ? 4000.0f : 4000.0f - 800.0f * (b - 20));
            const float padVel = opening ? (b < 4 ? 0.35f + 0.15f * b : 0.95f) : (b < 2 ? 0.6f + 0.2f * b : 1.0f);
            const float padCut = opening ? (in(b, 26, 33) ? 1600.0f + 150.0f * (b - 26) : 1500.0f) : 1500.0f + (b >= 11 ? 600.0f : 0.0f);
            if (padOn) Pad(t, bar, pad, 4, padVel, padCut, b == 0 ? 3.0 : 0.05, 0.6);
            if (arpOn)
                for (int k = 0; k < 16; ++k) {
                    // The first sixteenth of each beat is accented, and the opening's first four
                    // bars grow louder from half level.
                    const float vel = (k % 4 == 0 ? 1.0f : 0.7f) * (opening && b < 4 ? 0.5f + 0.12f * b : 1.0f);
                    Arp(s.At(b * 16.0 + k), c.arp[kArpPattern[k]] + tr, vel, arpCut, (k % 2) ? 0.45f : -0.45f);
                }
            for (int beat = 0; beat < 4; ++beat) {
                const double bt = s.At(b * 16.0 + beat * 4);
                // kick1 bars have a single, softer kick on the first beat; kick4 bars have one on
                // every beat.
                if (kick4 || (kick1 && beat == 0)) Kick(bt, kick1 && !kick4 ? 0.7f : 1.0f);
                if (claps && (beat == 1 || beat == 3)) Clap(bt, 1.0f);
                if (hats) {
                    // The hat falls halfway between beats and rings open on the last beat of every
                    // second bar.
                    Hat(s.At(b * 16.0 + beat * 4 + 2), 1.0f, beat == 3 && b % 2 == 1);
                    if (opening ? (b >= 16) : (b >= 11)) {
                        Hat(s.At(b * 16.0 + beat * 4 + 1), 0.45f, false, -0.3f);
                        Hat(s.At(b * 16.0 + beat * 4 + 3), 0.55f, false, 0.3f);
                    }
                }
                if (bassOn) {
                    const int root = c.root + tr;
                    // Both bass patterns leave the beat itself to the kick: rolling plays the
                    // three sixteenths after it, the other a single note on the off-beat.
                    if (rolling)
                        for (int k = 1; k < 4; ++k) Bass(s.At(b * 16.0 + beat * 4 + k), bar / 16 * 0.8, root, k == 2 ? 1.0f : 0.8f);
                    else
                        Bass(s.At(b * 16.0 + beat * 4 + 2), bar / 8 * 0.85, root, 1.0f);
                }
            }
        }
        if (opening) {
            for (int b : {8, 16, 34}) Crash(s.At(b * 16.0), 1.0f);
            Crash(s.At(41 * 16.0), 1.4f);  // the peak, as the title appears
            // Starts two bars before the crash at bar 16, so that it ends exactly there; the
            // risers at bars 32 and 40 lead to bars 34 and 41 in the same way.
            Riser(s.At(14 * 16.0), 2 * bar, 0.8f);
            Riser(s.At(32 * 16.0), 2 * bar, 1.0f);
            Riser(s.At(40 * 16.0), bar, 0.9f);
            for (int k = 0; k < 16; ++k) Snare(s.At(33 * 16.0 + k), 0.3f + 0.7f * k / 15);
            for (int k = 8; k < 16; ++k) Snare(s.At(40 * 16.0 + k), 0.4f + 0.6f * (k - 8) / 7);
            // The hook is eight bars long, so from bar 18 it ends as the breakdown begins. The
            // long line fills bars 28–33, up to the hook's return at 34.
            Phrase(s, 18, kHook, 1.0f, tr, true);
            Phrase(s, 28, kLongLine, 0.8f, tr, false);
            Phrase(s, 34, kHook, 1.15f, tr, true);
            // After the peak: the last chord held through the change of scene, its filter closing.
            const int hold[4] = {57, 60, 64, 69};
            // The hold lasts until 85 s, and the long release carries the chord about 5 s into the
            // interlude.
            Pad(s.At(42 * 16.0), 2 * bar, hold, 4, 1.0f, 900.0f, 0.02, 2.5);
            Bell(s.At(42 * 16.0), 69, 0.8f, 0.0f, 4.0);
            Sub(s.At(42 * 16.0), 2 * bar, 33, 0.8f);
        } else {
            // The crash at bar 0 lands as the interlude's riser ends; the loudest, at bar 11,
            // marks the title.
            for (int b : {0, 11, 15, 19}) Crash(s.At(b * 16.0), b == 11 ? 1.4f : 1.0f);
            Riser(s.At(9 * 16.0), 2 * bar, 1.0f);
            for (int k = 0; k < 16; ++k) Snare(s.At(10 * 16.0 + k), 0.3f + 0.7f * k / 15);
            Phrase(s, 11, kHook, 1.15f, tr, true);
            // Outro: bells over the fading pads, then the last chord.
            for (int b = 21; b < 25; ++b)
                for (int k = 0; k < 4; ++k) Bell(s.At(b * 16.0 + k * 4), kDrive[b % 4].arp[k] + tr, 0.5f, k % 2 ? 0.4f : -0.4f);
            // These notes are final pitches, already in B minor, so tr must not be added. The
            // chord starts at about 181 s, and its release is still fading when Master's closing
            // fade begins at 187 s.
            const int last[4] = {59, 62, 66, 73};
            Pad(s.At(25 * 16.0), 5.0, last, 4, 1.0f, 1300.0f, 0.05, 3.0);
            Sub(s.At(25 * 16.0), 5.0, 35, 0.9f);
            Bell(s.At(25 * 16.0), 71, 0.8f, 0.0f, 6.0);
            Bell(s.At(25 * 16.0 + 2), 78, 0.5f, 0.5f, 6.0);
            Crash(s.At(25 * 16.0), 0.8f);
        }
    }

    void Phrase(const Section& s, int firstBar, const std::vector<Note>& notes, float vel, int tr, bool doubled) {
        for (const Note& n : notes) {
            // Notes sound for 92 % of their written length, which leaves a small gap between
            // repeated pitches: four sixteenths last 0.44 s instead of 0.48 s.
            const double t = s.At((firstBar + n.bar) * 16.0 + n.pos), dur = n.len * s.bar / 16 * 0.92;
            Lead(t, dur, n.pitch + tr, vel);
            // The second voice is an octave lower at about half the gain.
            if (doubled) Lead(t, dur, n.pitch + tr - 12, vel, 0.55f);
        }
    }

    void Interlude() {
        const Section& s = kCalm;
        for (int b = 0; b < s.bars; ++b) {
            const Chord& c = kCalmChords[b % 4];
            const double t = s.At(b * 16.0);
            // Attack and release are both 1.2 s, so each chord fades in while the one before dies
            // away.
            Pad(t, s.bar, c.pad, 4, b < 2 ? 0.6f + 0.2f * b : 0.85f, 1300.0f, 1.2, 1.2);
            Sub(t, s.bar * 0.95, c.root, 0.8f);
            if (b <= 14)
                for (int k = 0; k < 8; ++k) {
                    // Up and down the five arp notes in eighths, hence the step of two sixteenths
                    // below.
                    static const int pattern[8] = {0, 1, 2, 3, 4, 3, 2, 1};
                    Bell(s.At(b * 16.0 + k * 2), c.arp[pattern[k]], k == 0 ? 0.6f : 0.4f, k % 2 ? 0.5f : -0.5f, 2.0);
                }
            if (b >= 4 && b <= 13)
                for (int k = 0; k < 16; ++k) Shaker(s.At(b * 16.0 + k), k % 4 == 2 ? 1.0f : 0.55f);
            if (b >= 6 && b <= 13) {
                Kick(t, 0.55f);
                Kick(s.At(b * 16.0 + 10), 0.4f);
            }
        }
        // The tune enters at bar 4 and is played an octave above its written pitch.
        for (const Note& n : kBellTune) Bell(s.At((4 + n.bar) * 16.0 + n.pos), n.pitch + 12, 0.7f, 0.0f, 4.0);
        // Ends 0.05 s before the finale's first crash, which leaves a short breath between them.
        Riser(s.At(14 * 16.0), 2 * s.bar - 0.05, 0.9f);
    }

    // Sidechain, delay, reverb, limiter: the finished stereo mix, peaks below `ceiling`.
    Stereo Master(float ceiling) {
        // The mixing loop walks through the kicks once, only forwards, so they must be in time
        // order whatever order the sections were added in.
        std::sort(kicks.begin(), kicks.end());
        Stereo out(N);
        Reverb reverb(0.86f, 0.35f, kRate);
        // Three sixteenths of a drive bar, about 0.36 s, so echoes fall between the beats. The
        // interlude uses the same delay.
        const std::size_t delayLen = static_cast<std::size_t>(kOpening.bar * 3 / 16 * kRate);
        std::vector<float> dl(delayLen, 0.0f), dr(delayLen, 0.0f);
        Svf dampL, dampR, dcL, dcR;
        dampL.Set(3500, 0.7f, kRate);
        dampR.Set(3500, 0.7f, kRate);
        // High-passing at 25 Hz removes any constant offset and rumble that would use up headroom.
        dcL.Set(25, 0.7f, kRate);
        dcR.Set(25, 0.7f, kRate);
        std::size_t k = 0;
        for (std::size_t i = 0; i < N; ++i) {
            const double t = i / static_cast<double>(kRate);
            while (k + 1 < kicks.size() && kicks[k + 1] <= t) ++k;
            float duck = 1;
            // Before the first kick there is nothing to duck for, and the gain stays 1.
            if (!kicks.empty() && kicks[k] <= t) {
                const float dt = static_cast<float>(t - kicks[k]);
                // The gain falls towards 0.45 within 4 ms of a kick and recovers with a 160 ms
                // time constant.
                duck = 1.0f - 0.55f * std::min(1.0f, dt / 0.004f) * std::exp(-dt / 0.16f);
            }
            const std::size_t p = i % delayLen;
            // The slot still holds what was stored delayLen samples ago, so it must be read before
            // it is overwritten below.
            const float yl = dl[p], yr = dr[p];
            // Each side takes the other's echo, so repeats alternate between left and right. The
            // 0.42 and the low-pass make every repeat quieter and duller, so the loop dies out.
            dl[p] = delaySend.l[i] + dampL.Low(yr) * 0.42f;
            dr[p] = delaySend.r[i] + dampR.Low(yl) * 0.42f;
            float rl, rr;
            reverb.Process(reverbSend[i], rl, rr);
            // Ducking applies to the music and its echoes; drums and reverb keep their level.
            const float l = drums.l[i] + (music.l[i] + yl * 0.6f) * duck + rl * 0.9f;
            const float r = drums.r[i] + (music.r[i] + yr * 0.6f) * duck + rr * 0.9f;
            out.l[i] = dcL.High(l);
            out.r[i] = dcR.High(r);
        }
        // Fade in over a few milliseconds, out over the last three seconds.
        for (std::size_t i = 0; i < N; ++i) {
            const double t = i / static_cast<double>(kRate);
            const float g = static_cast<float>(std::min(1.0, t / 0.01) * std::min(1.0, (kLength - t) / 3.0));
            out.l[i] *= g;
            out.r[i] *= g;
        }
        // Look-ahead limiter: the gain each sample needs, its minimum over the coming window, smoothed.
        const std::size_t look = static_cast<std::size_t>(0.004 * kRate);
        float rms = 0;
        for (std::size_t i = 0; i < N; ++i) rms += out.l[i] * out.l[i] + out.r[i] * out.r[i];
        rms = std::sqrt(rms / (2 * N));
        // Raises or lowers the whole mix to an RMS of 0.16. It divides by the measured level, so
        // the song must not be silent.
        const float pre = 0.16f / rms;  // aim the loudness, then hold the peaks
        std::vector<float> need(N);
        for (std::size_t i = 0; i < N; ++i) {
            const float peak = std::max(std::fabs(out.l[i]), std::fabs(out.r[i])) * pre;
            // A peak of 1.68 against a ceiling of 0.84 needs a gain of 0.5; quieter samples need
            // none.
            need[i] = peak > ceiling ? ceiling / peak : 1.0f;
        }
        // m[i] = the least gain needed over [i, i + 2·look] (a sliding minimum); its average over the last
        // `look` samples never exceeds what sample i needs, and changes smoothly.
        std::vector<float> minAhead(N);
        // Holds sample indices, newest at the back, with their needed gains smallest at the front.
        // Later entries that need no less than the new one can never be the minimum again and are
        // dropped, so the whole pass takes linear time.
        std::deque<std::size_t> window;
        // The index is unsigned, so the test comes before the decrement; i >= 0 would hold for
        // ever.
        for (std::size_t i = N; i-- > 0;) {
            while (!window.empty() && need[window.back()] >= need[i]) window.pop_back();
            window.push_back(i);
            while (window.front() > i + 2 * look) window.pop_front();
            minAhead[i] = need[window.front()];
        }
        std::vector<float> smooth(N);
        double acc = 0;
        float g = 1;
        for (std::size_t i = 0; i < N; ++i) {
            acc += minAhead[i];
            // From here on the sum holds exactly the last `look` values. Each of their windows
            // reaches past i, which is why the average cannot exceed what sample i needs.
            if (i >= look) acc -= minAhead[i - look];
            const float avg = i >= look ? static_cast<float>(acc / look) : minAhead[i];
            // The gain drops at once to the average but climbs back by only 0.03 % of the
            // remaining distance per sample.
            g = std::min(avg, g + (1 - g) * 0.0003f);  // release over a few tens of milliseconds
            smooth[i] = g;
        }
        for (std::size_t i = 0; i < N; ++i) {
            // Taking the lower of the two gains keeps each peak at the ceiling even if the running
            // sum has drifted; the clamp catches the last rounding.
            const float gain = std::min(smooth[i], need[i]) * pre;
            out.l[i] = std::clamp(out.l[i] * gain, -ceiling, ceiling);
            out.r[i] = std::clamp(out.r[i] * gain, -ceiling, ceiling);
        }
        return out;
    }

private:
    std::size_t N;
    Stereo drums, music, delaySend;
    std::vector<float> reverbSend;
    std::vector<double> kicks;
};

void Encode(const Stereo& pcm, const std::string& path) {
    lame_global_flags* gf = lame_init();
    // All settings and the title must be made before lame_init_params, which fixes the
    // configuration and writes the tag by them.
    lame_set_in_samplerate(gf, 44100);
    lame_set_out_samplerate(gf, 44100);
    lame_set_num_channels(gf, 2);
    lame_set_mode(gf, JOINT_STEREO);
    lame_set_brate(gf, 192);
    lame_set_quality(gf, 5);
    id3tag_init(gf);
    id3tag_set_title(gf, "Lumaris");
    if (lame_init_params(gf) < 0) throw std::runtime_error("lame_init_params failed");
    // The song is written under a temporary name and renamed at the end, so the target path does
    // not hold a half-written file.
    const std::string tmp = path + ".tmp";
    // The mode includes reading because lame_mp3_tags_fid looks at the start of the file to find
    // where its frame belongs.
    FILE* f = std::fopen(tmp.c_str(), "wb+");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::vector<unsigned char> buf(1 << 20);
    // 64 MP3 frames of 1152 samples. LAME's worst case, 1.25 bytes per sample plus 7200, is about
    // 99 kB, well within the 1 MiB buffer.
    constexpr std::size_t kChunk = 1152 * 64;
    for (std::size_t at = 0; at < pcm.Size(); at += kChunk) {
        // The last chunk is shorter, since the song is not a whole number of chunks.
        const int n = static_cast<int>(std::min(kChunk, pcm.Size() - at));
        const int bytes = lame_encode_buffer_ieee_float(gf, &pcm.l[at], &pcm.r[at], n, buf.data(), static_cast<int>(buf.size()));
        if (bytes < 0) throw std::runtime_error("lame encoding failed");
        std::fwrite(buf.data(), 1, static_cast<std::size_t>(bytes), f);
    }
    // The encoder holds back samples between calls; without the flush the end of the song would be
    // missing.
    const int bytes = lame_encode_flush(gf, buf.data(), static_cast<int>(buf.size()));
    if (bytes > 0) std::fwrite(buf.data(), 1, static_cast<std::size_t>(bytes), f);
    // The Xing/LAME frame at the start carries the exact length, so players know the duration at once.
    lame_mp3_tags_fid(gf, f);
    // Closing comes before the rename, so that everything buffered has reached the file under its
    // temporary name.
    std::fclose(f);
    lame_close(gf);
    std::filesystem::rename(tmp, path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen-music OUTPUT.mp3\n");
        return 2;
    }
    try {
        Song song;
        song.Opening();
        song.Interlude();
        song.Finale();
        // A ceiling of 0.84 leaves about 1.5 dB below full scale, because MP3 decoding can
        // overshoot the original peaks.
        Encode(song.Master(0.84f), argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gen-music: %s\n", e.what());
        return 1;
    }
    return 0;
}
