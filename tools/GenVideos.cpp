// Renders the two videos the television plays, 320 × 240 at 25 fps, MJPEG with a PCM sound track:
//   fight1.avi (10 s)  two energy orbs duel over a neon grid: clashes, shock waves, sparks, a knock-out
//   fight2.avi (12 s)  two shadow boxers against a huge setting sun: jabs, kicks, hits, a knock-out
// Usage: gen-videos fight1|fight2 OUTPUT.avi
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "tools/kit/Avi.h"
#include "tools/kit/Dsp.h"
#include "tools/kit/Font.h"
#include "tools/kit/Noise.h"

using namespace kit;

namespace {

// Builds each video by mixing the whole sound track first, then drawing every frame from scratch
// as a function of its time t. Each finished picture goes to the AviWriter as a JPEG together with
// its own slice of sound, and the file is written once after the last frame. No picture state
// carries over between frames: trails, sparks, health and poses are recomputed from t and from
// fixed tables of event times. Inside a frame the drawing order is the layer order, with the
// background first and Finish last.
constexpr int kW = 320, kH = 240, kFps = 25, kAudioRate = 22050;

// ---- drawing ----

void AddGlow(Image& img, float cx, float cy, float radius, Rgb colour) {
    // Past three radii the glow is below exp(-9), about 0.0001, so cutting it off at this box
    // leaves no visible edge. A radius of 8 gives r = 25.
    const int r = static_cast<int>(radius * 3) + 1;
    // The bounds are clipped to the frame, so a glow partly or wholly outside it is fine; in the
    // latter case the loops run zero times.
    for (int y = std::max(0, static_cast<int>(cy) - r); y < std::min(kH, static_cast<int>(cy) + r); ++y)
        for (int x = std::max(0, static_cast<int>(cx) - r); x < std::min(kW, static_cast<int>(cx) + r); ++x) {
            const float d2 = (x + 0.5f - cx) * (x + 0.5f - cx) + (y + 0.5f - cy) * (y + 0.5f - cy);
            // Light is added, not blended, so overlapping glows can push a channel above 1.
            img.At(x, y) += colour * std::exp(-d2 / (radius * radius));
        }
}

float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    // The projection is clamped to the segment, which gives capsules their round ends. A
    // zero-length segment takes t = 0 and yields the distance to the point itself; Fighter relies
    // on this to draw the head and glove as discs.
    const float t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// A solid capsule (limb) of half-width w, anti-aliased, painted with `colour`.
void Capsule(Image& img, float ax, float ay, float bx, float by, float w, Rgb colour) {
    // The box is inclusive on both sides and two pixels wider than the limb, leaving room for the
    // soft edge. A limb outside the frame gives x0 > x1 or y0 > y1 and paints nothing.
    const int x0 = std::max(0, static_cast<int>(std::min(ax, bx) - w - 2)), x1 = std::min(kW - 1, static_cast<int>(std::max(ax, bx) + w + 2));
    const int y0 = std::max(0, static_cast<int>(std::min(ay, by) - w - 2)), y1 = std::min(kH - 1, static_cast<int>(std::max(ay, by) + w + 2));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            // Coverage falls from 1 to 0 across one pixel centred on the edge: with w = 4, a
            // distance of 3.5 gives 1, 4 gives 0.5 and 4.5 gives 0.
            const float c = Clamp01(w - SegmentDistance(x + 0.5f, y + 0.5f, ax, ay, bx, by) + 0.5f);
            if (c > 0) img.At(x, y) = Mix(img.At(x, y), colour, c);
        }
}

void Text(Image& img, const std::string& s, float cx, float cy, float height, float halfWidth, Rgb fill, Rgb outline, float alpha) {
    // Titles are requested on every frame with a fading alpha, so this return spares the layout
    // and distance field whenever one is hidden.
    if (alpha <= 0) return;
    const TextLayout layout = LayoutTextCentred(s, cx, cy, height, 0.25f);
    // The field is sized kW by kH and indexed in step with the image's pixels, so img must have
    // exactly that size.
    const std::vector<float> d = DistanceField(layout, kW, kH, halfWidth + 4);
    for (std::size_t i = 0; i < d.size(); ++i) {
        const float edge = StrokeCoverage(d[i], halfWidth + 2.0f), core = StrokeCoverage(d[i], halfWidth);
        Rgb& p = img.Pixels()[i];
        // The outline stroke is two pixels wider on each side and goes down first; the fill then
        // covers its middle and leaves a rim.
        p = Mix(p, outline, edge * alpha);
        p = Mix(p, fill, core * alpha);
    }
}

void HealthBar(Image& img, float x, float y, float w, float health, Rgb colour, bool rightToLeft) {
    // There is no clipping here, so the caller must keep the 9-row bar inside the image.
    for (int py = static_cast<int>(y); py < static_cast<int>(y) + 9; ++py)
        for (int px = static_cast<int>(x); px < static_cast<int>(x + w); ++px) {
            const float f = (px - x) / w;
            // Each bar keeps its outer end filled and drains from the middle of the screen
            // outwards. With health 0.25 the left bar fills f <= 0.25 and the right one f >= 0.75.
            // At health 0 only the left bar's first column still passes, and the frame covers it.
            const bool filled = rightToLeft ? f >= 1 - health : f <= health;
            const bool frame = py == static_cast<int>(y) || py == static_cast<int>(y) + 8 || px == static_cast<int>(x) || px == static_cast<int>(x + w) - 1;
            Rgb c = frame ? Rgb(0.95f) : (filled ? colour * (0.75f + 0.25f * std::sin(py * 0.9f)) : Rgb(0.12f, 0.02f, 0.02f));
            img.At(px, py) = c;
        }
}

// Scan lines and a vignette: it is a television picture.
void Finish(Image& img) {
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float u = (x + 0.5f) / kW - 0.5f, v = (y + 0.5f) / kH - 0.5f;
            // In a corner u * u + v * v is close to 0.5, so the factor drops to about 0.45; the
            // centre stays at 1.
            const float vignette = 1.0f - 0.55f * (u * u + v * v) * 2;
            img.At(x, y) *= vignette * ((y % 2) ? 0.9f : 1.0f);
        }
}

// ---- sound ----

struct Track {
    // Mono samples at kAudioRate. Sounds are summed here without a limit, and Frame brings them
    // into range at the end.
    std::vector<float> s;
    explicit Track(double seconds) : s(static_cast<std::size_t>(seconds * kAudioRate), 0.0f) {}
    void Thump(double t0, float vel, float pitch) {
        // The seed comes from the start time, so a rerun gives the same noise while hits at
        // different times sound different.
        WhiteNoise n(static_cast<std::uint32_t>(t0 * 100) + 1);
        Svf f;
        f.Set(900, 0.8f, kAudioRate);
        float phase = 0;
        // t0 must not be negative, since it becomes an unsigned index. A sound that runs past the
        // end of the track is simply cut by the loop condition.
        const std::size_t i0 = static_cast<std::size_t>(t0 * kAudioRate);
        for (std::size_t j = 0; j < static_cast<std::size_t>(0.35 * kAudioRate) && i0 + j < s.size(); ++j) {
            const float t = static_cast<float>(j) / kAudioRate;
            // The phase is accumulated because the frequency changes: it starts at 3.5 times pitch
            // and settles to pitch with a 20 ms time constant, so 70 Hz begins at 245 Hz.
            // Multiplying t by the current frequency would bend the sweep.
            phase += 2 * kPi * pitch * (1 + 2.5f * std::exp(-t / 0.02f)) / kAudioRate;
            s[i0 + j] += (std::sin(phase) * std::exp(-t / 0.09f) + f.Low(n.Next()) * std::exp(-t / 0.04f)) * vel * 0.7f;
        }
    }
    void Whoosh(double t0, double dur, float vel) {
        WhiteNoise n(static_cast<std::uint32_t>(t0 * 100) + 2);
        Svf f;
        const std::size_t i0 = static_cast<std::size_t>(t0 * kAudioRate), len = static_cast<std::size_t>(dur * kAudioRate);
        for (std::size_t j = 0; j < len && i0 + j < s.size(); ++j) {
            const float x = static_cast<float>(j) / len;
            // The filter's centre climbs from 400 towards 3400 Hz, updated every 16 samples to
            // save work. The update at j = 0 matters, as it sets the filter up before its first
            // use.
            if (j % 16 == 0) f.Set(400 + 3000 * x, 2.0f, kAudioRate);
            // The half-sine envelope is zero at both ends, so the noise starts and stops without a
            // click and is loudest halfway through.
            s[i0 + j] += f.Band(n.Next()) * std::sin(kPi * x) * vel * 0.5f;
        }
    }
    void Bell(double t0, float vel) {
        const std::size_t i0 = static_cast<std::size_t>(t0 * kAudioRate);
        for (std::size_t j = 0; j < static_cast<std::size_t>(1.2 * kAudioRate) && i0 + j < s.size(); ++j) {
            const float t = static_cast<float>(j) / kAudioRate;
            // The partials stand at 1 : 2.5 : 3.5, not whole multiples, which makes the tone ring
            // like metal.
            const float v = std::sin(2 * kPi * 1180 * t) + 0.5f * std::sin(2 * kPi * 2950 * t) + 0.3f * std::sin(2 * kPi * 4130 * t);
            s[i0 + j] += v * std::exp(-t / 0.35f) * vel * 0.25f;
        }
    }
    std::vector<std::int16_t> Frame(int frame) const {
        // 22050 / 25 is exactly 882 samples per frame. A rate pair that does not divide evenly
        // would lose the remainder on every frame and let sound drift from picture.
        const std::size_t per = kAudioRate / kFps, i0 = static_cast<std::size_t>(frame) * per;
        std::vector<std::int16_t> out(per);
        for (std::size_t j = 0; j < per; ++j) {
            const float v = i0 + j < s.size() ? s[i0 + j] : 0.0f;
            // tanh rounds off loud sums instead of clipping them hard, and 0.9 keeps peaks near
            // 29490, inside the 16-bit range.
            out[j] = static_cast<std::int16_t>(std::lround(std::clamp(std::tanh(v) * 0.9f, -1.0f, 1.0f) * 32767));
        }
        return out;
    }
};

// ---- fight 1: orb duel ----

constexpr double kClashes[] = {2.6, 3.8, 5.0, 6.2, 7.4, 8.6};

// Overwrites every pixel, so it has to run before anything else is drawn. Shake moves the floor up
// and down while the horizon glow stays put.
void Grid(Image& img, float t, float shake) {
    constexpr float horizon = 128;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            Rgb c = Mix(Rgb(0.16f, 0.02f, 0.22f), Rgb(0.01f, 0.0f, 0.04f), Clamp01((horizon - y) / horizon));
            const float sy = y + 0.5f - horizon + shake;
            if (sy > 0) {
                const float z = 60.0f / sy;               // depth of the floor under this row
                const float X = (x + 0.5f - kW / 2.0f) * z * 0.02f;
                // Adding time to the depth makes the cross lines slide towards the viewer at 2.5
                // cells a second.
                const float Z = z + t * 2.5f;
                const float w = z * z / 60.0f * 0.02f + 0.015f;  // a pixel, in floor units
                // Distance to the nearest whole number, which puts a grid line at every integer on
                // both sides of zero.
                const float gx = std::fabs(X - std::round(X)), gz = std::fabs(Z - std::round(Z));
                const float line = std::max(Clamp01(1 - gx / (w * 1.2f)), Clamp01(1 - gz / (w * 3.0f)));
                const float fade = std::exp(-z * 0.22f) * Clamp01(0.6f / w - 0.5f);  // far lines would only flicker
                c = Rgb(0.02f, 0.0f, 0.05f) + Rgb(0.9f, 0.2f, 0.9f) * (line * fade);
            }
            c += Rgb(1.0f, 0.35f, 0.6f) * std::exp(-std::fabs(y + 0.5f - horizon) / 5.0f) * 0.6f;
            img.At(x, y) = c;
        }
}

void Fight1(const std::string& path) {
    constexpr double kSeconds = 10;
    AviWriter avi(kW, kH, kFps, kAudioRate);
    // The track must be complete before the frame loop starts, because Frame reads finished
    // samples.
    Track sound(kSeconds);
    // A low electric drone under everything.
    for (std::size_t i = 0; i < sound.s.size(); ++i) {
        const float t = static_cast<float>(i) / kAudioRate;
        // The second tone sits half a hertz above the octave of 55 Hz, so the two slide slowly
        // against each other and the drone never stands still.
        sound.s[i] += 0.06f * std::sin(2 * kPi * 55 * t + 0.5f * std::sin(2 * kPi * 0.5f * t)) + 0.03f * std::sin(2 * kPi * 110.5f * t);
    }
    sound.Bell(0.2, 1.0f);
    for (double c : kClashes) {
        // The swish starts 0.35 s early and lasts 0.4 s, so it peaks 0.15 s before the clash and
        // dies just after it.
        sound.Whoosh(c - 0.35, 0.4, 0.7f);
        sound.Thump(c, 1.0f, 70);
    }
    // This time matches the 9.3 used below for the burst and the emptied health bar; move them
    // together.
    sound.Thump(9.3, 1.4f, 45);
    for (int f = 0; f < kSeconds * kFps; ++f) {
        const float t = static_cast<float>(f) / kFps;
        float flash = 0, shake = 0, pulse = 0;
        for (double c : kClashes) {
            const float dt = t - static_cast<float>(c);
            // The comma keeps both updates under the one condition. Flash takes the strongest
            // clash, while shake sums decaying wobbles.
            if (dt >= 0) flash = std::max(flash, std::exp(-dt / 0.08f)), shake += 6 * std::exp(-dt / 0.1f) * std::sin(dt * 90);
            pulse = std::max(pulse, std::exp(-dt * dt / 0.02f));
        }
        const float ko = Smoothstep(9.2f, 9.4f, t);
        Image img(kW, kH);
        Grid(img, t, shake);
        // The duel: the two orbs circle the arena centre and dash together at every clash.
        const float cx = kW / 2.0f + shake, cy = 118;
        // A position depends only on the time passed in, so the trail can ask for earlier moments
        // and the knock-out for a fixed one. Only the current frame's shake comes in from outside,
        // through cx.
        auto place = [&](float tt, int who, float& x, float& y, float& scale) {
            float p = 0;
            for (double c : kClashes) p = std::max(p, std::exp(-(tt - static_cast<float>(c)) * (tt - static_cast<float>(c)) / 0.02f));
            // At a clash p is 1 and the separation shrinks from 62 to 9.3 pixels; 0.2 s before or
            // after, p is about 0.14. During the first two seconds the orbit opens from 40 % to
            // full size.
            const float sep = 62 * (1 - 0.85f * p) * (tt < 2 ? Smoothstep(0.0f, 2.0f, tt) * 0.6f + 0.4f : 1.0f);
            // Half a turn apart, the orbs stay on opposite sides of the centre.
            const float ang = tt * 2.1f + (who ? kPi : 0);
            x = cx + sep * std::cos(ang);
            y = cy + 18 * std::sin(ang) - 6 * std::sin(tt * 5 + who);
            // A positive sine means lower on the screen, read as nearer, so the orb grows there:
            // the scale runs from 0.75 to 1.25.
            scale = 1.0f + 0.25f * std::sin(ang);
        };
        for (int who = 0; who < 2; ++who) {
            const Rgb colour = who ? Rgb(1.0f, 0.35f, 0.1f) : Rgb(0.2f, 0.7f, 1.0f);
            const float life = who ? 1 - ko : 1;
            // Ten fading ghosts reach back 0.25 s; k = 0 is the orb itself, larger and with a
            // white core.
            for (int k = 10; k >= 0; --k) {
                float x, y, s;
                place(t - k * 0.025f, who, x, y, s);
                const float fade = (1.0f - k / 11.0f) * life;
                AddGlow(img, x, y, (k ? 8.0f : 15.0f) * s, colour * (k ? 0.35f * fade : 1.2f * life));
                if (k == 0) AddGlow(img, x, y, 6.0f * s, Rgb(1.0f) * (1.3f * life));
            }
        }
        // Shock waves and sparks from every clash so far.
        for (double c : kClashes) {
            const float dt = t - static_cast<float>(c);
            if (dt < 0 || dt > 1.0f) continue;
            const float r = 170 * dt, width = 3 + 6 * dt, a = std::exp(-dt / 0.3f);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    // Stretching the vertical distance by 1.6 flattens the ring into an ellipse,
                    // to suit the tilted arena.
                    const float d = std::fabs(std::hypot(x + 0.5f - cx, (y + 0.5f - cy) * 1.6f) - r);
                    if (d < width * 3) img.At(x, y) += Rgb(0.8f, 0.9f, 1.0f) * (a * std::exp(-d * d / (width * width)));
                }
            for (int k = 0; k < 40; ++k) {
                // The id depends on the clash and spark but not on the frame, so each spark keeps
                // its direction and speed for its whole flight. Clashes are 120 ids apart and use
                // 40, so none share sparks.
                const std::uint32_t id = static_cast<std::uint32_t>(c * 100) + k;
                const float ang = Hash01(id, 1) * 2 * kPi, speed = 60 + 160 * Hash01(id, 2);
                const float px = cx + std::cos(ang) * speed * dt, py = cy + std::sin(ang) * speed * dt + 120 * dt * dt;
                AddGlow(img, px, py, 2.2f, Rgb(1.0f, 0.85f, 0.5f) * (1.5f * (1 - dt)));
            }
        }
        // The knock-out: the red orb bursts.
        if (t > 9.3f) {
            const float dt = t - 9.3f;
            float x, y, s;
            // The time is frozen at 9.3, so the burst stays where the orb was instead of following
            // its orbit.
            place(9.3f, 1, x, y, s);
            AddGlow(img, x, y, 10 + 90 * dt, Rgb(1.0f, 0.5f, 0.2f) * (1.5f * std::exp(-dt / 0.25f)));
            flash = std::max(flash, std::exp(-dt / 0.12f));
        }
        // The flash is added before the HUD so that the bars and text stay readable through it.
        for (Rgb& p : img.Pixels()) p += Rgb(flash * 0.7f);
        // The HUD: each clash costs one side a sixth of its bar.
        float h1 = 1, h2 = 1;
        // The conditional selects which variable is reduced. Clashes 1 and 4 (from zero) take 0.18
        // each from P1, leaving 0.64; the other four take 0.24 each from P2, leaving 0.04 until
        // the knock-out clears it.
        for (std::size_t k = 0; k < std::size(kClashes); ++k)
            if (t > kClashes[k]) (k % 3 == 1 ? h1 : h2) -= k % 3 == 1 ? 0.18f : 0.24f;
        if (t > 9.3f) h2 = 0;
        HealthBar(img, 12, 12, 120, std::max(h1, 0.0f), Rgb(0.2f, 0.7f, 1.0f), false);
        HealthBar(img, kW - 132, 12, 120, std::max(h2, 0.0f), Rgb(1.0f, 0.4f, 0.1f), true);
        Text(img, "P1", 22, 32, 8, 0.9f, Rgb(0.8f, 0.95f, 1.0f), Rgb(0), 1);
        Text(img, "P2", kW - 22, 32, 8, 0.9f, Rgb(1.0f, 0.8f, 0.7f), Rgb(0), 1);
        // Fully faded at 1.6 s, exactly when FIGHT! starts to appear in the same place.
        Text(img, "ROUND 1", kW / 2.0f, 100, 26, 2.6f, Rgb(1.0f, 0.95f, 0.6f), Rgb(0.3f, 0.05f, 0.0f), Smoothstep(0.1f, 0.3f, t) * (1 - Smoothstep(1.4f, 1.6f, t)));
        Text(img, "FIGHT!", kW / 2.0f, 100, 34, 3.2f, Rgb(1.0f, 0.3f, 0.2f), Rgb(0.2f, 0.0f, 0.0f), Smoothstep(1.6f, 1.7f, t) * (1 - Smoothstep(2.3f, 2.5f, t)));
        Text(img, "K.O.", kW / 2.0f, 100, 44, 4.0f, Rgb(1.0f, 0.85f, 0.2f), Rgb(0.35f, 0.0f, 0.0f), Smoothstep(9.35f, 9.45f, t));
        Finish(img);
        avi.AddFrame(EncodeJpeg(img, 88), sound.Frame(f));
    }
    WriteFile(path, avi.Finish());
}

// ---- fight 2: shadow boxers ----

// Joint angles in radians from straight down, turning towards the opponent; hip drop in pixels.
struct Pose {
    // Limb angles are absolute, not relative to the parent joint: 0 points down, about 1.57 points
    // level at the opponent and about 3.14 points up. The lean is measured from straight up
    // instead, positive towards the opponent.
    float lean, frontUpper, frontLower, backUpper, backLower, frontThigh, frontShin, backThigh, backShin, drop;
};
constexpr Pose kGuard{0.12f, 0.9f, 2.7f, 0.5f, 2.9f, 0.38f, 0.05f, -0.38f, -0.15f, 0};
// Both parts of the front arm at 1.57 give a straight, level arm, reaching 44 pixels from the
// shoulder.
constexpr Pose kJab{0.3f, 1.57f, 1.57f, 0.55f, 2.9f, 0.45f, 0.1f, -0.5f, -0.3f, 2};
constexpr Pose kCross{0.42f, 0.9f, 2.6f, 1.6f, 1.6f, 0.5f, 0.15f, -0.55f, -0.35f, 3};
constexpr Pose kKick{-0.35f, 0.4f, 1.6f, -0.3f, 0.6f, 1.65f, 1.75f, -0.15f, -0.1f, -3};
constexpr Pose kHit{-0.55f, -0.5f, 0.3f, -0.9f, -0.2f, 0.1f, -0.2f, -0.6f, -0.3f, 0};
constexpr Pose kDuck{0.7f, 0.9f, 2.6f, 0.6f, 2.8f, 1.0f, -0.5f, -0.1f, -0.9f, 14};
constexpr Pose kUpper{0.1f, 2.3f, 3.0f, 0.5f, 2.9f, 0.3f, 0.0f, -0.5f, -0.2f, -2};
constexpr Pose kFallen{-1.45f, -1.9f, -2.2f, -1.5f, -1.2f, -0.9f, -1.1f, -1.3f, -1.4f, 30};
constexpr Pose kVictory{0.0f, 2.6f, 3.1f, 2.9f, 3.05f, 0.25f, 0.0f, -0.25f, 0.0f, -2};

// Every field of a pose, so that a blend names each one (the fields are not an array to walk through).
constexpr float Pose::*kPoseFields[] = {&Pose::lean,      &Pose::frontUpper, &Pose::frontLower, &Pose::backUpper,
                                        &Pose::backLower, &Pose::frontThigh, &Pose::frontShin,  &Pose::backThigh,
                                        &Pose::backShin,  &Pose::drop};
// Works by count: ten floats of 4 bytes against a 40-byte Pose. It needs all fields to be floats,
// and each one still has to be listed exactly once.
static_assert(sizeof(kPoseFields) / sizeof(kPoseFields[0]) * sizeof(float) == sizeof(Pose), "a field is missing");

// Angles are blended as plain numbers with no wrap at a full turn, so neighbouring poses should be
// written with values that pass through the intended swing.
Pose Blend(const Pose& a, const Pose& b, float t) {
    Pose out;
    for (float Pose::*field : kPoseFields) out.*field = Lerp(a.*field, b.*field, t);
    return out;
}

struct Key {
    float time;
    Pose pose;
    // The side is not stored: Fight2 subtracts this for the left fighter and adds it for the
    // right, so a smaller value always means closer to the centre.
    float x;  // distance from the ring's centre
};

Pose PoseAt(const std::vector<Key>& keys, float t, float& x) {
    std::size_t i = 0;
    while (i + 1 < keys.size() && keys[i + 1].time <= t) ++i;
    // After the last key the final pose is held.
    if (i + 1 >= keys.size()) {
        x = keys.back().x;
        return keys.back().pose;
    }
    // Easing brings the motion to rest at every key, which gives each blow a sharp start and a
    // clear stop.
    const float f = Smoothstep(keys[i].time, keys[i + 1].time, t);
    x = Lerp(keys[i].x, keys[i + 1].x, f);
    return Blend(keys[i].pose, keys[i + 1].pose, f);
}

// Draws a fighter whose hip is at hipX, facing `dir` (+1 right, -1 left), feet on the ground line; returns
// the positions of the front fist and front foot for hit effects.
void Fighter(Image& img, const Pose& p, float hipX, float dir, float ground, Rgb colour, float bob, float ends[4]) {
    // Turns an angle into an offset from the parent joint. Only dx is mirrored by dir, so one pose
    // serves both fighters.
    auto vec = [&](float a, float len, float& dx, float& dy) {
        dx = std::sin(a) * len * dir;
        dy = std::cos(a) * len;
    };
    float dx, dy;
    // Legs from a hip at the origin: find the lowest foot and stand on it.
    float fkx, fky, ffx, ffy, bkx, bky, bfx, bfy;
    vec(p.frontThigh, 26, fkx, fky);
    vec(p.frontShin, 26, dx, dy);
    ffx = fkx + dx, ffy = fky + dy;
    vec(p.backThigh, 26, bkx, bky);
    vec(p.backShin, 26, dx, dy);
    bfx = bkx + dx, bfy = bky + dy;
    // y grows downwards, so the larger foot offset is the lower foot, and that one is set on the
    // ground. Bent legs therefore sink the hip by themselves; drop adds a little more, 4.2 pixels
    // for the duck's 14.
    const float hipY = ground - std::max(ffy, bfy) + p.drop * 0.3f + bob;
    const float hx = hipX, hy = hipY;
    // The spine points up from the hip, leaning towards the opponent.
    const float nx = hx + std::sin(p.lean) * 40 * dir, ny = hy - std::cos(p.lean) * 40;
    float e1x, e1y, h1x, h1y, e2x, e2y, h2x, h2y;
    vec(p.backUpper, 22, e2x, e2y);
    vec(p.backLower, 22, dx, dy);
    h2x = e2x + dx, h2y = e2y + dy;
    vec(p.frontUpper, 22, e1x, e1y);
    vec(p.frontLower, 22, dx, dy);
    h1x = e1x + dx, h1y = e1y + dy;
    // Back limbs first, a little lighter, so the figure reads in depth.
    const Rgb back = colour + Rgb(0.08f, 0.03f, 0.05f);
    Capsule(img, hx, hy, hx + bkx, hy + bky, 5.5f, back);
    Capsule(img, hx + bkx, hy + bky, hx + bfx, hy + bfy, 5.0f, back);
    Capsule(img, nx, ny, nx + e2x, ny + e2y, 4.5f, back);
    Capsule(img, nx + e2x, ny + e2y, nx + h2x, ny + h2y, 4.0f, back);
    // The torso goes between the back and front limbs so that it hides the first and is crossed by
    // the second.
    Capsule(img, hx, hy, nx, ny, 8.0f, colour);
    Capsule(img, hx, hy, hx + fkx, hy + fky, 6.0f, colour);
    Capsule(img, hx + fkx, hy + fky, hx + ffx, hy + ffy, 5.5f, colour);
    const float headX = nx + std::sin(p.lean) * 13 * dir, headY = ny - std::cos(p.lean) * 13;
    Capsule(img, headX, headY, headX, headY, 10.0f, colour);
    Capsule(img, nx, ny, nx + e1x, ny + e1y, 4.5f, colour);
    Capsule(img, nx + e1x, ny + e1y, nx + h1x, ny + h1y, 4.0f, colour);
    Capsule(img, nx + h1x, ny + h1y, nx + h1x, ny + h1y, 5.5f, colour);  // glove
    // Laid out as x, y pairs, fist then foot, so that an Impact's limb * 2 indexes the right pair.
    ends[0] = nx + h1x, ends[1] = ny + h1y, ends[2] = hx + ffx, ends[3] = hy + ffy;
}

void Fight2(const std::string& path) {
    constexpr double kSeconds = 12;
    // Choreography: times in seconds, the fighters' distances from the centre.
    const std::vector<Key> a = {{0, kGuard, 80},      {1.6f, kGuard, 50},  {1.85f, kJab, 42},    {2.2f, kGuard, 45},
                                {2.8f, kGuard, 48},   {3.05f, kHit, 62},   {3.5f, kGuard, 52},   {4.0f, kGuard, 40},
                                {4.3f, kKick, 34},    {4.8f, kGuard, 40},  {5.8f, kGuard, 42},   {6.1f, kDuck, 40},
                                {6.5f, kGuard, 38},   {7.0f, kGuard, 34},  {7.25f, kCross, 26},  {7.7f, kGuard, 34},
                                {8.2f, kJab, 30},     {8.5f, kGuard, 32},  {9.0f, kGuard, 30},   {9.3f, kUpper, 24},
                                {9.9f, kGuard, 30},   {10.6f, kVictory, 34}, {12, kVictory, 34}};
    const std::vector<Key> b = {{0, kGuard, 80},      {1.6f, kGuard, 50},  {1.85f, kDuck, 52},   {2.2f, kGuard, 48},
                                {2.8f, kCross, 40},   {3.1f, kGuard, 45},  {3.5f, kGuard, 50},   {4.0f, kGuard, 46},
                                {4.3f, kHit, 60},     {4.8f, kGuard, 52},  {5.8f, kKick, 40},    {6.3f, kGuard, 46},
                                {6.8f, kGuard, 40},   {7.25f, kHit, 52},   {7.7f, kGuard, 42},   {8.2f, kJab, 36},
                                {8.5f, kGuard, 38},   {9.0f, kGuard, 36},  {9.35f, kHit, 50},    {9.9f, kFallen, 70},
                                {12, kFallen, 70}};
    // One table of blows drives the swish, thump, shake, speed lines, stars and health, which
    // keeps them together.
    struct Impact {
        float time;
        int attacker;  // 0 = left fighter, 1 = right
        int limb;      // 0 = fist, 1 = foot
        bool landed;
    };
    // These times are set by hand to fall on or near the matching attack and reaction keys above,
    // so moving a blow means changing the key lists too.
    const Impact impacts[] = {{1.85f, 0, 0, false}, {3.0f, 1, 0, true}, {4.3f, 0, 1, true}, {6.05f, 1, 1, false},
                              {7.25f, 0, 0, true},  {8.2f, 0, 0, false}, {8.2f, 1, 0, false}, {9.32f, 0, 0, true}};
    Track sound(kSeconds);
    WhiteNoise crowd(7);
    Svf crowdFilter;
    crowdFilter.Set(700, 0.6f, kAudioRate);
    for (std::size_t i = 0; i < sound.s.size(); ++i) {
        const float t = static_cast<float>(i) / kAudioRate;
        // The crowd's level drifts slowly between 0.10 and 0.26, then rises by 0.25 from 9.4 s,
        // just after the knock-out, and stays up.
        sound.s[i] += crowdFilter.Band(crowd.Next()) * (0.18f + 0.08f * std::sin(t * 1.3f) + (t > 9.4f ? 0.25f * Smoothstep(9.4f, 10.0f, t) : 0.0f));
    }
    sound.Bell(0.1, 1.0f);
    sound.Bell(0.45, 0.8f);
    for (const Impact& im : impacts) {
        // Every attack swishes, even a miss; only landed ones thump, lower for a foot than for a
        // fist.
        sound.Whoosh(im.time - 0.22, 0.26, 0.6f);
        if (im.landed) sound.Thump(im.time, im.time > 9 ? 1.4f : 1.0f, im.limb ? 60 : 85);
    }
    sound.Bell(10.0, 1.0f);
    AviWriter avi(kW, kH, kFps, kAudioRate);
    constexpr float ground = 214;
    for (int f = 0; f < kSeconds * kFps; ++f) {
        const float t = static_cast<float>(f) / kFps;
        float shake = 0, invert = 0;
        for (const Impact& im : impacts) {
            const float dt = t - im.time;
            if (im.landed && dt >= 0 && dt < 0.4f) shake += 5 * std::exp(-dt / 0.08f) * std::sin(dt * 80);
            // Only the last landed blow inverts the picture, for about two frames.
            if (im.landed && im.time > 9 && dt >= 0 && dt < 0.08f) invert = 1;
        }
        Image img(kW, kH);
        // The sky and the sun, sliced by the horizon's heat bands.
        const float sunX = kW / 2.0f + shake * 0.3f, sunY = 150, sunR = 92;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const float v = static_cast<float>(y) / kH;
                Rgb c = Mix(Rgb(0.35f, 0.05f, 0.35f), Rgb(1.0f, 0.45f, 0.1f), Smoothstep(0.0f, 0.85f, v));
                const float d = std::hypot(x + 0.5f - sunX, y + 0.5f - sunY);
                // From 25 pixels above the sun's centre downwards, gaps repeat every 9 rows and
                // drift up at 8 pixels a second.
                const float band = (y > sunY - 25) ? Smoothstep(0.25f, 0.35f, std::fmod((y - sunY + 25 + t * 8) / 9.0f, 1.0f)) : 1.0f;
                const float disc = Clamp01(sunR - d + 0.5f) * band;
                c = Mix(c, Mix(Rgb(1.0f, 0.95f, 0.45f), Rgb(1.0f, 0.55f, 0.15f), Clamp01((y - (sunY - sunR)) / (2 * sunR))), disc);
                // Inside the disc the distance is held at 0, so the glow is even there and fades
                // only outside.
                c += Rgb(1.0f, 0.6f, 0.2f) * (0.35f * std::exp(-std::max(0.0f, d - sunR) / 30.0f));
                if (y > ground) c = Rgb(0.03f, 0.01f, 0.02f) + Rgb(1.0f, 0.5f, 0.15f) * (0.25f * std::exp(-(y - ground) / 4.0f));
                img.At(x, y) = c;
            }
        // Speed lines after each attack.
        for (const Impact& im : impacts) {
            const float dt = t - im.time + 0.15f;
            if (dt < 0 || dt > 0.35f) continue;
            for (int k = 0; k < 6; ++k) {
                // Hashing the line number and blow time keeps each height steady from frame to
                // frame.
                const float ly = 90 + 18 * k + 6 * Hash01(k, static_cast<std::uint32_t>(im.time * 10));
                const float len = 60 * (1 - dt / 0.35f);
                const float sx = kW / 2.0f + (im.attacker ? 40 : -40) - (im.attacker ? -1 : 1) * dt * 200;
                Capsule(img, sx, ly, sx - (im.attacker ? -len : len), ly, 0.8f, Rgb(1.0f, 0.95f, 0.8f));
            }
        }
        float xa, xb;
        const Pose pa = PoseAt(a, t, xa), pb = PoseAt(b, t, xb);
        // The bounce stops for the loser at the knock-out and for the winner at 10 s; the 1.5
        // offset keeps them out of step.
        const float bobA = (t < 10 ? std::sin(t * 9.0f) * 2.0f : 0), bobB = (t < 9.3f ? std::sin(t * 9.0f + 1.5f) * 2.0f : 0);
        float endsA[4], endsB[4];
        // The right fighter is drawn first, so the left one is in front where they overlap. Both
        // must be drawn before the stars, which use the ends filled in here.
        Fighter(img, pb, kW / 2.0f + xb + shake, -1, ground, Rgb(0.02f, 0.0f, 0.03f), bobB, endsB);
        Fighter(img, pa, kW / 2.0f - xa + shake, 1, ground, Rgb(0.0f, 0.0f, 0.0f), bobA, endsA);
        // Impact stars where a blow lands.
        for (const Impact& im : impacts) {
            const float dt = t - im.time;
            if (!im.landed || dt < 0 || dt > 0.3f) continue;
            const float* e = im.attacker ? endsB : endsA;
            const float ix = e[im.limb * 2], iy = e[im.limb * 2 + 1];
            // The star's starting angle is hashed from the blow time, so it grows from 8 to 26
            // pixels without spinning.
            const float r = 8 + 60 * dt, a0 = Hash01(static_cast<std::uint32_t>(im.time * 10)) * kPi;
            for (int k = 0; k < 8; ++k) {
                const float ang = a0 + k * kPi / 4;
                Capsule(img, ix + std::cos(ang) * r * 0.3f, iy + std::sin(ang) * r * 0.3f, ix + std::cos(ang) * r, iy + std::sin(ang) * r,
                        1.8f * (1 - dt / 0.3f), Rgb(1.0f, 1.0f, 0.85f));
            }
            AddGlow(img, ix, iy, 10, Rgb(1.0f, 0.9f, 0.6f) * (1.2f * (1 - dt / 0.3f)));
        }
        // Added glows can exceed 1, so channels are capped first or the inverse would go negative.
        // The HUD is drawn later and keeps its colours.
        if (invert > 0)
            for (Rgb& p : img.Pixels()) p = Rgb(1.0f) - Rgb(std::min(p.r, 1.0f), std::min(p.g, 1.0f), std::min(p.b, 1.0f));
        // Health is recounted from all landed blows on each frame: the left fighter ends at 0.7,
        // the right falls to 0.4 and then to 0 at the knock-out.
        float ha = 1, hb = 1;
        for (const Impact& im : impacts)
            if (im.landed && t > im.time) (im.attacker ? ha : hb) -= 0.3f;
        if (t > 9.32f) hb = 0;
        HealthBar(img, 12, 12, 120, std::max(ha, 0.0f), Rgb(1.0f, 0.85f, 0.2f), false);
        HealthBar(img, kW - 132, 12, 120, std::max(hb, 0.0f), Rgb(1.0f, 0.85f, 0.2f), true);
        Text(img, "ROUND 2", kW / 2.0f, 70, 26, 2.6f, Rgb(1.0f), Rgb(0.1f, 0.0f, 0.1f), Smoothstep(0.1f, 0.3f, t) * (1 - Smoothstep(1.2f, 1.4f, t)));
        Text(img, "KNOCK OUT", kW / 2.0f, 70, 19, 2.2f, Rgb(1.0f), Rgb(0.5f, 0.0f, 0.0f), Smoothstep(9.9f, 10.1f, t));
        // Runs after the HUD so that scan lines and vignette cover the text as well.
        Finish(img);
        avi.AddFrame(EncodeJpeg(img, 88), sound.Frame(f));
    }
    WriteFile(path, avi.Finish());
}

}  // namespace

int main(int argc, char** argv) {
    // With any other argument count the name matches neither video and the usage text is printed,
    // so argv[2] is read only when it exists.
    const std::string which = argc == 3 ? argv[1] : "";
    if (which != "fight1" && which != "fight2") {
        std::fprintf(stderr, "usage: gen-videos fight1|fight2 OUTPUT.avi\n");
        return 2;
    }
    try {
        if (which == "fight1")
            Fight1(argv[2]);
        else
            Fight2(argv[2]);
    } catch (const std::exception& e) {
        // A failure while rendering or writing exits with 1, distinct from the 2 for wrong usage.
        std::fprintf(stderr, "gen-videos: %s\n", e.what());
        return 1;
    }
    return 0;
}
