// A geometric monoline font of our own (capitals, digits, a little punctuation): each glyph is a few
// polylines whose corners are rounded, drawn as strokes of a chosen width. Text becomes a distance field,
// so one layout gives crisp fills, outlines and glows at any size.
#pragma once
#include <string>
#include <vector>

namespace kit {

struct Segment {
    float x0, y0, x1, y1;
};

struct TextLayout {
    std::vector<Segment> segments;  // stroke centre lines in pixels
    float width = 0;                // advance of the whole text in pixels
};

// Lays out `text` with its cap line at y and its left edge at x; `height` is the cap height in pixels and
// `tracking` the extra space between glyphs as a fraction of the height.
TextLayout LayoutText(const std::string& text, float x, float y, float height, float tracking);
// The same, centred on (cx, cy).
TextLayout LayoutTextCentred(const std::string& text, float cx, float cy, float height, float tracking);

// Distance in pixels from every pixel centre of a w × h grid to the nearest centre line, capped at maxDist.
std::vector<float> DistanceField(const TextLayout& layout, int w, int h, float maxDist);

// Anti-aliased coverage of a stroke of half-width `halfWidth` from a distance value.
inline float StrokeCoverage(float dist, float halfWidth) {
    const float c = halfWidth - dist + 0.5f;
    return c < 0 ? 0 : (c > 1 ? 1 : c);
}

}  // namespace kit
