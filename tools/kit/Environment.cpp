/*
 * Computes two skies, space and dusk over a lake, as colours that depend only on the view
 * direction, and renders them to cube map faces. RenderFace turns pixels into directions with
 * CubeDirection and averages what the sky function returns. Inside each sky, layers are painted
 * from back to front and light is added without an upper limit; ToneMap comes last and brings the
 * sum into range. The sun directions are shared constants, so the glows, the planet's lighting and
 * the clouds agree on where the light comes from.
 */
#include "tools/kit/Environment.h"

#include <algorithm>

namespace kit {

// Maps s and t from 0..1 to -1..1 on the chosen side of a cube; face 0 at s = t = 0.5 gives {1, 0,
// 0}. The result is not normalized, so the sky functions do that themselves. Any face number
// outside 0 to 4 gives the -Z side.
Vec3 CubeDirection(int face, float s, float t) {
    const float sc = 2 * s - 1, tc = 2 * t - 1;
    switch (face) {
        case 0: return {1, -tc, -sc};
        case 1: return {-1, -tc, sc};
        case 2: return {sc, 1, tc};
        case 3: return {sc, -1, -tc};
        case 4: return {sc, -tc, 1};
        default: return {-sc, -tc, -1};
    }
}

namespace {

// Linear up to 0.7, then a soft shoulder: bright suns stay bright without flat clipped discs.
float Shoulder(float x) { return x < 0.7f ? std::max(x, 0.0f) : 0.7f + 0.3f * (1 - std::exp(-(x - 0.7f) / 0.3f)); }
// Works on each channel separately: 1.0 becomes about 0.89, larger values approach 1, and negative
// ones become 0.
Rgb ToneMap(Rgb c) { return {Shoulder(c.r), Shoulder(c.g), Shoulder(c.b)}; }

// Space is cut into unit cells, and hashes of a cell's coordinates decide whether it holds a star
// and what it looks like. The same star is therefore found from every direction and on every face,
// with no list to store.
Rgb Stars(Vec3 d) {
    constexpr float kShell = 90.0f;
    const Vec3 p = d * kShell;
    const int cx = static_cast<int>(std::floor(p.x)), cy = static_cast<int>(std::floor(p.y)),
              cz = static_cast<int>(std::floor(p.z));
    Rgb sum;
    // A star's glow can reach over its cell's border, so the neighbouring cells are searched too.
    for (int k = -1; k <= 1; ++k)
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) {
                // Negative coordinates wrap round to large unsigned values, which serve just as
                // well as hash keys.
                const std::uint32_t a = static_cast<std::uint32_t>(cx + i), b = static_cast<std::uint32_t>(cy + j),
                                    c = static_cast<std::uint32_t>(cz + k);
                if (Hash01(a, b, c, 1) > 0.14f) continue;
                const Vec3 star{cx + i + Hash01(a, b, c, 2), cy + j + Hash01(a, b, c, 3), cz + k + Hash01(a, b, c, 4)};
                const float r = Length(star);
                // One star per cell of a thin shell keeps the sky's density even in every direction.
                if (r < kShell - 0.5f || r >= kShell + 0.5f) continue;
                const Vec3 sd = star * (1.0f / r);
                const Vec3 off = d - sd;
                const float dist2 = Dot(off, off);
                const float h = Hash01(a, b, c, 5);
                // The high power makes bright stars rare: h = 0.5 gives about 0.05, while h = 1
                // gives 2.48.
                const float bright = 0.02f + 0.06f * h + 2.4f * std::pow(h, 24.0f);
                const float sigma = 0.0025f + 0.0016f * h * h * h * h;
                const float v = bright * std::exp(-dist2 / (2 * sigma * sigma));
                if (v < 1e-4f) continue;
                const float temp = Hash01(a, b, c, 6);
                sum += Mix(Rgb(0.75f, 0.85f, 1.0f), Rgb(1.0f, 0.8f, 0.6f), temp) * v;
            }
    return sum;
}

const Vec3 kSpaceSun = Normalize({0.55f, 0.22f, 0.80f});
const Vec3 kPlanet = Normalize({-0.72f, 0.16f, 0.48f});
const Vec3 kPlanetAxis = Normalize({0.25f, 1.0f, 0.35f});

Rgb Nebula(Vec3 d) {
    const Vec3 bandNormal = Normalize({0.35f, 0.85f, -0.4f});
    const float across = Dot(d, bandNormal);
    // 1 on the plane through the viewer and falling off to both sides; at across = 0.35 about 0.36
    // is left.
    const float band = std::exp(-across * across / 0.12f);
    const Vec3 p = d * 2.2f;
    // Shifting the noise position by other noise bends the clouds into wisps. The same warp goes
    // into the hue and dust below, so these follow the same shapes.
    const Vec3 warp{Fbm(p + Vec3(1.7f, 9.2f, 0), 4, 1), Fbm(p + Vec3(8.3f, 2.8f, 0), 4, 2), Fbm(p, 4, 3)};
    const float n = Fbm(p * 1.3f + warp * 1.4f, 6, 4);
    const float dens = Smoothstep(-0.2f, 0.5f, n) * (0.25f + 0.75f * band);
    const float hue = Fbm(p * 0.8f + warp, 3, 5);
    Rgb neb = Mix(Rgb(0.62f, 0.12f, 0.48f), Rgb(0.08f, 0.38f, 0.68f), Smoothstep(-0.25f, 0.25f, hue));
    neb = Mix(neb, Rgb(1.0f, 0.5f, 0.28f), Smoothstep(0.15f, 0.45f, Fbm(p * 2.0f + warp, 3, 6)) * 0.55f);
    const float dust = Smoothstep(0.25f, 0.6f, Ridged(p * 2.5f + warp * 0.6f, 4, 7));
    Rgb c(0.006f, 0.008f, 0.022f);
    // Squaring the density deepens the contrast between thin and thick gas. Dust takes away up to
    // 75 percent, and only near the band.
    c += neb * (dens * dens * 1.5f * (1.0f - 0.75f * dust * band));
    c += Rgb(0.13f, 0.11f, 0.19f) * (band * (0.45f + 0.5f * Fbm(p * 3.0f, 4, 8)) * (1.0f - 0.6f * dust));
    return c;
}

// The planet and its ring composited over `behind`; returns false when the ray misses both.
bool Planet(Vec3 d, Rgb& colour) {
    constexpr float kAngular = 0.30f;  // angular radius of the globe
    // The globe has radius 1, so this distance, about 3.38, makes it appear with the angular
    // radius kAngular. The radii of the ring below are in globe radii too.
    const float dist = 1.0f / std::sin(kAngular);
    const Vec3 centre = kPlanet * dist;
    // disc is 1 minus the squared distance by which the ray misses the centre: positive on the
    // globe, 0 at its limb. This holds only for a d of unit length.
    const float b = Dot(d, centre), disc = b * b - Dot(centre, centre) + 1.0f;
    float hitT = 1e9f;
    bool hit = false;
    Rgb out = colour;
    // Rays that just miss are let in for the soft limb, which is why disc is held at 0 under the
    // root.
    if (b > 0 && disc > -0.02f) {
        const float t = b - std::sqrt(std::max(disc, 0.0f));
        const Vec3 n = Normalize(d * t - centre);
        const float lit = Smoothstep(-0.08f, 0.25f, Dot(n, kSpaceSun));
        const float lat = Dot(n, kPlanetAxis);
        const float lon = std::atan2(Dot(n, Cross(kPlanetAxis, kSpaceSun)), Dot(n, kSpaceSun));
        const float bands = Fbm({lat * 7.0f + 0.4f * Fbm({lon * 2.0f, lat * 12.0f, 0.5f}, 4, 31), 0.3f, 0.0f}, 4, 32);
        Rgb surface = Mix(Rgb(0.75f, 0.55f, 0.38f), Rgb(0.95f, 0.86f, 0.70f), Smoothstep(-0.3f, 0.3f, bands));
        surface = Mix(surface, Rgb(0.55f, 0.30f, 0.22f), Smoothstep(0.25f, 0.5f, Fbm({lat * 19.0f, lon, 2.0f}, 3, 33)) * 0.5f);
        // Grows towards the limb, where the surface turns away from the viewer, and gives the
        // globe its bluish rim.
        const float rim = std::pow(1.0f - std::max(0.0f, Dot(n, -d)), 3.0f);
        Rgb globe = surface * (lit * 1.05f + 0.015f) + Rgb(0.3f, 0.5f, 1.0f) * (rim * (0.15f + 0.8f * lit));
        // Soft limb: the last sliver of the disc blends into the sky.
        const float edge = Smoothstep(-0.02f, 0.01f, disc);
        out = Mix(out, globe, edge);
        hitT = t;
        hit = edge > 0;
    }
    const float denom = Dot(d, kPlanetAxis);
    // A ray almost parallel to the ring's plane would divide by nearly zero.
    if (std::fabs(denom) > 1e-4f) {
        const float t = Dot(centre, kPlanetAxis) / denom;
        if (t > 0) {
            const float r = Length(d * t - centre);
            if (r > 1.35f && r < 2.3f) {
                const float band = 0.55f + 0.45f * Fbm({r * 9.0f, 0.1f, 0.2f}, 4, 34);
                const float fade = Smoothstep(1.35f, 1.45f, r) * (1.0f - Smoothstep(2.15f, 2.3f, r));
                // A narrow dark gap at radius 1.85, where 0.15 of the opacity remains.
                const float gap = 1.0f - 0.85f * std::exp(-(r - 1.85f) * (r - 1.85f) / 0.0015f);
                float alpha = Clamp01(band * fade * gap * 0.85f);
                // The globe's shadow falls on the far side of the ring.
                const Vec3 q = d * t;
                const Vec3 toSun = kSpaceSun;
                // The globe test again, now along the line from the ring point to the sun. With sb
                // below 0 the point is on the side away from the sun, so the globe can block the
                // light.
                const float sb = Dot(toSun, q - centre), sdisc = sb * sb - Dot(q - centre, q - centre) + 1.0f;
                const float shadow = (sdisc > 0 && sb < 0) ? 0.15f : 1.0f;
                // The part of the ring behind the globe is hidden; the part in front is painted
                // over it.
                if (hit && t > hitT) alpha = 0;
                out = Mix(out, Rgb(0.95f, 0.85f, 0.72f) * shadow, alpha);
                hit = hit || alpha > 0;
            }
        }
    }
    colour = out;
    return hit;
}

Rgb DuskSkyAbove(Vec3 d);

}  // namespace

Rgb SpaceSky(Vec3 dir) {
    const Vec3 d = Normalize(dir);
    Rgb c = Nebula(d) + Stars(d);
    const float cs = Dot(d, kSpaceSun);
    // Rounding can push the dot product just past 1, where acos would return NaN.
    const float ang = std::acos(std::clamp(cs, -1.0f, 1.0f));
    c += Rgb(0.35f, 0.55f, 1.0f) * (std::exp(-ang * 7.0f) * 0.45f);
    c += Rgb(1.0f, 0.92f, 0.85f) * (std::exp(-ang * 45.0f) * 1.2f);
    // The sun's disc: full within about 0.022 radians of its centre and gone at about 0.030.
    c += Rgb(1.0f, 0.98f, 0.95f) * (Smoothstep(0.99955f, 0.99975f, cs) * 4.0f);
    // The planet comes after the stars and the sun so that it covers them.
    Planet(d, c);
    return ToneMap(c);
}

namespace {

const Vec3 kDuskSun = Normalize({0.82f, 0.09f, -0.38f});

// Mountain ranges as heights above the horizon, from the azimuth (tiling all the way round), tabulated
// once: they depend on nothing else.
struct RangeTable {
    static constexpr int kSteps = 8192;
    // The extra entry lets Lookup read table[i + 1] in the last step. The noise is sampled round a
    // circle, so the first and last entries meet without a visible seam.
    float far[kSteps + 1], near[kSteps + 1];
    RangeTable() {
        for (int i = 0; i <= kSteps; ++i) {
            const float az = -kPi + 2 * kPi * i / kSteps;
            far[i] = 0.025f + 0.085f * Ridged({std::cos(az) * 2.2f, std::sin(az) * 2.2f, 14.3f}, 6, 13);
            near[i] = 0.008f + 0.05f * Ridged({std::cos(az) * 3.7f, std::sin(az) * 3.7f, 18.3f}, 6, 17);
        }
    }
    static float Lookup(const float* table, float az) {
        const float f = (az + kPi) / (2 * kPi) * kSteps;
        // An azimuth of exactly pi gives f = 8192; the clamp makes i 8191 with a fraction of 1,
        // which lands on the last entry.
        const int i = std::clamp(static_cast<int>(f), 0, kSteps - 1);
        return Lerp(table[i], table[i + 1], f - i);
    }
};
const RangeTable& Ranges() {
    // Built on the first call and shared by all later ones; C++ makes this initialization
    // thread-safe.
    static const RangeTable table;
    return table;
}

Rgb DuskSkyAbove(Vec3 d) {
    const float e = std::max(d.y, 0.0f);
    const Vec3 flat = Normalize({d.x, 0, d.z});
    const Vec3 sunFlat = Normalize({kDuskSun.x, 0, kDuskSun.z});
    // 1 when facing the sun's azimuth, 0 when facing away.
    const float towardSun = 0.5f + 0.5f * Dot(flat, sunFlat);
    Rgb zenith(0.05f, 0.08f, 0.26f), upper(0.24f, 0.21f, 0.46f);
    Rgb horizon = Mix(Rgb(0.52f, 0.32f, 0.46f), Rgb(1.0f, 0.55f, 0.26f), towardSun * towardSun);
    Rgb c = Mix(upper, zenith, Smoothstep(0.05f, 0.7f, e));
    // Keeps the horizon colour low: its weight is 1 at e = 0 and about 0.48 at e = 0.1.
    c = Mix(c, horizon, std::pow(1.0f - e, 7.0f));
    const float cs = Dot(Normalize(d), kDuskSun);
    const float ang = std::acos(std::clamp(cs, -1.0f, 1.0f));
    c += Rgb(1.0f, 0.55f, 0.25f) * (std::exp(-ang * 4.0f) * 0.45f);
    c += Rgb(1.0f, 0.85f, 0.6f) * (std::exp(-ang * 28.0f) * 0.9f);
    c += Rgb(1.0f, 0.93f, 0.78f) * (Smoothstep(0.9991f, 0.9994f, cs) * 3.0f);
    // Stratus clouds on a plane above: lit orange on the sun's side, violet away from it.
    if (d.y > 0.005f) {
        // Projects the view onto a flat cloud layer, so the pattern shrinks towards the horizon.
        // The 0.06 limits this: at d.y = 0.005, k is 7.7 instead of 100.
        const float k = 0.5f / (d.y + 0.06f);
        const Vec3 q{d.x * k, d.z * k, 0.7f};
        const float n = Fbm({q.x * 1.0f, q.y * 2.2f, q.z}, 6, 11);
        const float cover = Smoothstep(0.02f, 0.42f, n) * Smoothstep(0.005f, 0.12f, d.y) * (1.0f - Smoothstep(0.5f, 0.9f, d.y));
        const Rgb lit = Mix(Rgb(0.42f, 0.25f, 0.40f), Rgb(1.0f, 0.58f, 0.32f), std::pow(towardSun, 3.0f));
        const Rgb cloud = Mix(lit * 0.55f, lit, Smoothstep(0.1f, 0.5f, n)) + Rgb(1.0f, 0.7f, 0.4f) * (std::exp(-ang * 6.0f) * 0.5f);
        c = Mix(c, cloud, cover * 0.85f);
    }
    // Two mountain ranges: a hazy far one and a dark near one.
    const float az = std::atan2(d.z, d.x);
    const float far = RangeTable::Lookup(Ranges().far, az);
    const float near = RangeTable::Lookup(Ranges().near, az);
    // The tangent of the elevation, the measure the range heights are compared with. The small
    // term avoids dividing by zero straight up.
    const float el = d.y / std::sqrt(d.x * d.x + d.z * d.z + 1e-9f);
    const Rgb haze = Mix(horizon, Rgb(0.28f, 0.2f, 0.38f), 0.55f);
    // The edges are given high first, so the weight is 1 below the ridge line and 0 above it. The
    // near range is painted second and hides the far one.
    c = Mix(c, haze * (0.8f + 0.2f * Smoothstep(0, far, el)), Smoothstep(far + 0.002f, far - 0.002f, el));
    c = Mix(c, Rgb(0.07f, 0.05f, 0.10f) + horizon * 0.06f, Smoothstep(near + 0.002f, near - 0.002f, el));
    return c;
}

}  // namespace

Rgb DuskSky(Vec3 dir) {
    const Vec3 d = Normalize(dir);
    if (d.y >= 0) return ToneMap(DuskSkyAbove(d));
    // The lake: the sky mirrored, darkened and broken up by long ripples, with a glitter path to the sun.
    const float depth = -d.y;
    // Ripples crowd together towards the horizon; the 0.02 keeps the scale at 50 or less.
    const float k = 1.0f / (depth + 0.02f);
    const Vec3 q{d.x * k * 0.8f, d.z * k * 0.8f, 4.1f};
    const float ripple = Fbm({q.x * 0.6f, q.y * 0.6f, q.z}, 4, 23) + 0.5f * Fbm({q.x * 3.0f, q.y * 3.0f, q.z}, 3, 24);
    // Flipping y mirrors the view, and the ripple tilts it a little, less so when looking steeply
    // down. Should y fall below 0, DuskSkyAbove uses height 0 for its gradient and leaves out the
    // clouds.
    Vec3 m{d.x, depth + ripple * 0.02f * (1.0f - Smoothstep(0.0f, 0.5f, depth)), d.z};
    Rgb c = DuskSkyAbove(Normalize(m)) * (0.55f + 0.2f * (1.0f - Smoothstep(0.0f, 0.3f, depth)));
    const Vec3 flat = Normalize({d.x, 0, d.z});
    const float toward = Dot(flat, Normalize({kDuskSun.x, 0, kDuskSun.z}));
    // The power keeps the glitter in a narrow strip under the sun: toward = 0.99 gives about 0.30,
    // and 0.95 only 0.002.
    const float glitter = Smoothstep(0.25f, 0.6f, ripple) * std::pow(std::max(toward, 0.0f), 120.0f);
    c += Rgb(1.0f, 0.7f, 0.4f) * (glitter * 1.2f * (1.0f - Smoothstep(0.05f, 0.4f, depth)));
    c = Mix(c, Rgb(0.03f, 0.03f, 0.06f), Smoothstep(0.3f, 0.9f, depth));
    return ToneMap(c);
}

// Takes samples x samples directions per pixel, each at the centre of its sub-square. With size
// 256 and samples 2, the first pixel is sampled at 0.5 / 512 and 1.5 / 512. Both numbers must be
// at least 1. The averaging happens after the sky's own tone mapping, so a bright sun cannot
// outweigh its neighbours at an edge.
Image RenderFace(SkyFunction sky, int face, int size, int samples) {
    Image img(size, size);
    const float inv = 1.0f / (size * samples);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Rgb sum;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx)
                    sum += sky(CubeDirection(face, (x * samples + sx + 0.5f) * inv, (y * samples + sy + 0.5f) * inv));
            img.At(x, y) = sum * (1.0f / (samples * samples));
        }
    return img;
}

}  // namespace kit
