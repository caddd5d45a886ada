/*
 * Turns strings into stroke centre lines and then into a grid of distances. Glyph shapes sit in a
 * table as polylines in units of the cap height; LayoutText moves a pen along the text, and
 * AddLine rounds the corners, scales the shape to pixels and appends segments to the TextLayout.
 * DistanceField then stores per pixel how far the closest segment is, which leaves the stroke
 * width to whoever reads the field. Characters missing from the table are dropped without an
 * error.
 */
#include "tools/kit/Font.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace kit {
namespace {

struct Pt {
    float x, y;
    float r = -1;  // corner radius; -1 takes the font's, 0 keeps the corner sharp
};
using Line = std::vector<Pt>;
// A width of 0, as for I, is valid: the pen then moves on by the gap alone. Strokes may reach past
// the box, as the tail of Q does.
struct Glyph {
    float width;
    std::vector<Line> lines;
};

constexpr float W = 0.86f;  // the usual glyph width, as a fraction of the cap height
constexpr float R = 0.22f;  // the usual corner radius
constexpr float S = 0;      // sharp

// Cap height 1, y grows downwards. A line whose last point equals its first is closed.
const std::map<char, Glyph>& Glyphs() {
    // Built on the first call and shared afterwards. Round shapes such as O start halfway along
    // the top edge at a sharp point, so the seam falls on a straight stretch and the four real
    // corners get their arcs.
    static const std::map<char, Glyph> g = {
        {'A', {W, {{{0, 1}, {0, 0}, {W, 0}, {W, 1}}, {{0, 0.56f}, {W, 0.56f}}}}},
        {'B', {W, {{{0, 0.5f}, {W, 0.5f}, {W, 1}, {0, 1, S}, {0, 0, S}, {W * 0.9f, 0}, {W * 0.9f, 0.5f}}}}},
        {'C', {W, {{{W, 0}, {0, 0}, {0, 1}, {W, 1}}}}},
        {'D', {W, {{{0, 0, S}, {W, 0}, {W, 1}, {0, 1, S}, {0, 0, S}}}}},
        {'E', {W, {{{W, 0}, {0, 0}, {0, 1}, {W, 1}}, {{0, 0.5f}, {W * 0.78f, 0.5f}}}}},
        {'F', {W, {{{W, 0}, {0, 0}, {0, 1}}, {{0, 0.5f}, {W * 0.78f, 0.5f}}}}},
        {'G', {W, {{{W, 0}, {0, 0}, {0, 1}, {W, 1}, {W, 0.52f, S}, {W * 0.48f, 0.52f}}}}},
        {'H', {W, {{{0, 0}, {0, 1}}, {{W, 0}, {W, 1}}, {{0, 0.5f}, {W, 0.5f}}}}},
        {'I', {0, {{{0, 0}, {0, 1}}}}},
        {'J', {W * 0.9f, {{{W * 0.9f, 0}, {W * 0.9f, 1}, {0, 1}, {0, 0.68f}}}}},
        {'K', {W, {{{0, 0}, {0, 1}}, {{W, 0}, {0.02f, 0.52f}}, {{W * 0.32f, 0.38f}, {W, 1}}}}},
        {'L', {W * 0.9f, {{{0, 0}, {0, 1}, {W * 0.9f, 1}}}}},
        {'M', {W * 1.18f, {{{0, 1}, {0, 0, S}, {W * 0.59f, 0.62f, S}, {W * 1.18f, 0, S}, {W * 1.18f, 1}}}}},
        {'N', {W, {{{0, 1}, {0, 0, S}, {W, 1, S}, {W, 0}}}}},
        {'O', {W, {{{W * 0.5f, 0, S}, {W, 0}, {W, 1}, {0, 1}, {0, 0}, {W * 0.5f, 0, S}}}}},
        {'P', {W, {{{0, 1}, {0, 0}, {W, 0}, {W, 0.56f}, {0, 0.56f}}}}},
        {'Q', {W, {{{W * 0.5f, 0, S}, {W, 0}, {W, 1}, {0, 1}, {0, 0}, {W * 0.5f, 0, S}}, {{W * 0.62f, 0.74f}, {W * 1.04f, 1.08f}}}}},
        {'R', {W, {{{0, 1}, {0, 0}, {W, 0}, {W, 0.56f}, {0, 0.56f}}, {{W * 0.5f, 0.56f}, {W, 1}}}}},
        {'S', {W, {{{W, 0}, {0, 0}, {0, 0.5f}, {W, 0.5f}, {W, 1}, {0, 1}}}}},
        {'T', {W, {{{0, 0}, {W, 0}}, {{W * 0.5f, 0}, {W * 0.5f, 1}}}}},
        {'U', {W, {{{0, 0}, {0, 1}, {W, 1}, {W, 0}}}}},
        {'V', {W, {{{0, 0}, {W * 0.5f, 1, S}, {W, 0}}}}},
        {'W', {W * 1.3f, {{{0, 0}, {W * 0.3f, 1, S}, {W * 0.65f, 0.38f, S}, {W, 1, S}, {W * 1.3f, 0}}}}},
        {'X', {W, {{{0, 0}, {W, 1}}, {{W, 0}, {0, 1}}}}},
        {'Y', {W, {{{0, 0}, {W * 0.5f, 0.5f, S}, {W, 0}}, {{W * 0.5f, 0.5f}, {W * 0.5f, 1}}}}},
        {'Z', {W, {{{0, 0}, {W, 0, S}, {0, 1, S}, {W, 1}}}}},
        {'0', {W * 0.9f, {{{W * 0.45f, 0, S}, {W * 0.9f, 0}, {W * 0.9f, 1}, {0, 1}, {0, 0}, {W * 0.45f, 0, S}}, {{W * 0.3f, 0.65f}, {W * 0.6f, 0.35f}}}}},
        {'1', {W * 0.5f, {{{0, 0.2f}, {W * 0.5f, 0, S}, {W * 0.5f, 1}}}}},
        {'2', {W * 0.9f, {{{0, 0}, {W * 0.9f, 0}, {W * 0.9f, 0.5f}, {0, 0.5f}, {0, 1, S}, {W * 0.9f, 1}}}}},
        {'3', {W * 0.9f, {{{0, 0}, {W * 0.9f, 0}, {W * 0.9f, 1}, {0, 1}}, {{W * 0.25f, 0.5f}, {W * 0.9f, 0.5f}}}}},
        {'4', {W * 0.9f, {{{0, 0}, {0, 0.62f, S}, {W * 0.9f, 0.62f}}, {{W * 0.68f, 0.3f}, {W * 0.68f, 1}}}}},
        {'5', {W * 0.9f, {{{W * 0.9f, 0}, {0, 0, S}, {0, 0.46f, S}, {W * 0.9f, 0.46f}, {W * 0.9f, 1}, {0, 1}}}}},
        {'6', {W * 0.9f, {{{W * 0.9f, 0}, {0, 0}, {0, 1}, {W * 0.9f, 1}, {W * 0.9f, 0.5f}, {0, 0.5f}}}}},
        {'7', {W * 0.9f, {{{0, 0}, {W * 0.9f, 0}, {W * 0.9f, 1}}}}},
        {'8', {W * 0.9f, {{{W * 0.45f, 0, S}, {W * 0.9f, 0}, {W * 0.9f, 1}, {0, 1}, {0, 0}, {W * 0.45f, 0, S}}, {{0, 0.5f}, {W * 0.9f, 0.5f}}}}},
        {'9', {W * 0.9f, {{{0, 1}, {W * 0.9f, 1}, {W * 0.9f, 0}, {0, 0}, {0, 0.5f}, {W * 0.9f, 0.5f}}}}},
        {'-', {W * 0.5f, {{{0, 0.5f}, {W * 0.5f, 0.5f}}}}},
        {'.', {0, {{{0, 1}, {0, 1}}}}},
        {':', {0, {{{0, 0.3f}, {0, 0.3f}}, {{0, 1}, {0, 1}}}}},
        {'!', {0, {{{0, 0}, {0, 0.66f}}, {{0, 1}, {0, 1}}}}},
        {'/', {W * 0.6f, {{{W * 0.6f, 0}, {0, 1}}}}},
        {'x', {W * 0.5f, {{{0, 0.45f}, {W * 0.5f, 1}}, {{W * 0.5f, 0.45f}, {0, 1}}}}},
        {'_', {W, {{{0, 1.2f}, {W, 1.2f}}}}},
    };
    return g;
}

// Replaces each rounded corner of a polyline by an arc and appends the pieces as segments.
void AddLine(const Line& line, float ox, float oy, float scale, std::vector<Segment>& out) {
    // The size test keeps a two-point line with equal ends open, which is how the table writes a
    // dot.
    const bool closed = line.size() > 2 && line.front().x == line.back().x && line.front().y == line.back().y;
    std::vector<std::pair<float, float>> pts;
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Pt& p = line[i];
        const bool interior = (i > 0 && i + 1 < n) || (closed && (i == 0 || i + 1 == n));
        const float r = p.r < 0 ? R : p.r;
        // Open ends and sharp points pass through unchanged. The last point of a closed line is
        // left out, as it repeats the first, whose corner was handled at i = 0; this also keeps
        // line[i + 1] below in range.
        if (!interior || r <= 0 || (closed && i + 1 == n)) {
            if (closed && i + 1 == n) break;
            pts.push_back({p.x, p.y});
            continue;
        }
        const Pt& a = (i == 0) ? line[n - 2] : line[i - 1];
        const Pt& b = line[i + 1];
        float d1x = p.x - a.x, d1y = p.y - a.y, d2x = b.x - p.x, d2y = b.y - p.y;
        const float l1 = std::hypot(d1x, d1y), l2 = std::hypot(d2x, d2y);
        if (l1 <= 0 || l2 <= 0) {
            pts.push_back({p.x, p.y});
            continue;
        }
        d1x /= l1, d1y /= l1, d2x /= l2, d2y /= l2;
        const float cosTurn = std::clamp(d1x * d2x + d1y * d2y, -1.0f, 1.0f);
        const float turn = std::acos(cosTurn);  // 0 for straight on
        if (turn < 1e-3f) {
            pts.push_back({p.x, p.y});
            continue;
        }
        // The arc touches both edges at distance t from the corner; for a right angle tan(45°) =
        // 1, so t = r.
        float t = r * std::tan(turn * 0.5f);
        float rr = r;
        // Half the shorter edge is the limit, so arcs at both ends of an edge can't overlap. The
        // top right edge of O is 0.43 long, so t = 0.22 is cut to 0.215. The radius shrinks by the
        // same ratio to stay tangent, and must do so before t is overwritten.
        const float maxT = 0.5f * std::min(l1, l2);
        if (t > maxT) rr *= maxT / t, t = maxT;
        // With y downwards a positive cross product is a clockwise turn on screen. The sign puts
        // the centre on the inner side of the bend and sets the direction of the sweep.
        const float side = (d1x * d2y - d1y * d2x) > 0 ? 1.0f : -1.0f;
        const float t1x = p.x - d1x * t, t1y = p.y - d1y * t;
        const float cx = t1x - d1y * rr * side, cy = t1y + d1x * rr * side;
        const float a0 = std::atan2(t1y - cy, t1x - cx);
        // About six steps per radian: a right angle gives int(9.42) = 9 chords.
        const int steps = std::max(2, static_cast<int>(turn * 6));
        for (int s = 0; s <= steps; ++s) {
            const float ang = a0 + side * turn * s / steps;
            pts.push_back({cx + rr * std::cos(ang), cy + rr * std::sin(ang)});
        }
    }
    if (closed) pts.push_back(pts.front());
    if (pts.size() == 1) pts.push_back(pts.front());
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        out.push_back({ox + pts[i].first * scale, oy + pts[i].second * scale, ox + pts[i + 1].first * scale,
                       oy + pts[i + 1].second * scale});
}

}  // namespace

TextLayout LayoutText(const std::string& text, float x, float y, float height, float tracking) {
    TextLayout out;
    float pen = 0;
    const float gap = 0.32f + tracking;
    bool first = true;
    for (char c : text) {
        if (c == ' ') {
            // A word space is a glyph gap plus half the height, so it stays wider than wide tracking.
            if (!first) pen += (gap + 0.5f) * height;
            // Setting first stops the next glyph from adding a second gap; it also makes leading
            // and repeated spaces count for nothing. A trailing space still widens the text.
            first = true;
            continue;
        }
        const auto it = Glyphs().find(c);
        if (it == Glyphs().end()) continue;
        // The gap goes before a glyph, not after it, so the width ends at the last glyph's edge:
        // HI at height 100 without tracking is 86 + 32 + 0 = 118 wide.
        if (!first) pen += gap * height;
        for (const Line& line : it->second.lines) AddLine(line, x + pen, y, height, out.segments);
        pen += it->second.width * height;
        first = false;
    }
    out.width = pen;
    return out;
}

TextLayout LayoutTextCentred(const std::string& text, float cx, float cy, float height, float tracking) {
    const float w = LayoutText(text, 0, 0, height, tracking).width;
    return LayoutText(text, cx - w * 0.5f, cy - height * 0.5f, height, tracking);
}

std::vector<float> DistanceField(const TextLayout& layout, int w, int h, float maxDist) {
    std::vector<float> d(static_cast<std::size_t>(w) * h, maxDist);
    for (const Segment& s : layout.segments) {
        // Visits just the pixels within reach of the segment; the rest keep the maxDist they were
        // filled with. A segment well off the grid gives an empty range.
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min(s.x0, s.x1) - maxDist)));
        const int x1 = std::min(w - 1, static_cast<int>(std::ceil(std::max(s.x0, s.x1) + maxDist)));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min(s.y0, s.y1) - maxDist)));
        const int y1 = std::min(h - 1, static_cast<int>(std::ceil(std::max(s.y0, s.y1) + maxDist)));
        const float dx = s.x1 - s.x0, dy = s.y1 - s.y0, len2 = dx * dx + dy * dy;
        for (int py = y0; py <= y1; ++py)
            for (int px = x0; px <= x1; ++px) {
                const float qx = px + 0.5f - s.x0, qy = py + 0.5f - s.y0;
                // Clamping the projection gives strokes round ends, and a zero-length segment
                // takes t = 0 and becomes a round dot. For the segment (10, 5) to (20, 5) and
                // pixel (22, 4), t = 1.25 is cut to 1, leaving the offset (2.5, -0.5) and a
                // distance of 2.55.
                const float t = len2 > 0 ? std::clamp((qx * dx + qy * dy) / len2, 0.0f, 1.0f) : 0.0f;
                const float ex = qx - t * dx, ey = qy - t * dy;
                float& cur = d[static_cast<std::size_t>(py) * w + px];
                cur = std::min(cur, std::sqrt(ex * ex + ey * ey));
            }
    }
    return d;
}

}  // namespace kit
