// Frames compared as the reference-frame test compares them, and Mesa told to offer no more than a GL path
// may rely on, for the tests that run the program on each path.
#pragma once
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "PngRgb.h"

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

inline Picture Load(const std::string& path) {
    Picture p;
    p.rgb = ReadPngRgb(path, p.width, p.height);
    return p;
}

struct Difference {
    std::array<double, 3> mean{};   // per channel, in 1/255
    double offShare = 0;             // share of pixels with a channel off by more than 4/255
};

inline Difference Compare(const Picture& a, const Picture& b) {
    Difference d;
    const std::size_t pixels = a.rgb.size() / 3;
    std::size_t off = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            const int delta = std::abs(a.rgb[i * 3 + c] - b.rgb[i * 3 + c]);
            d.mean[c] += delta;
            worst = std::max(worst, delta);
        }
        off += worst > 4;
    }
    for (double& m : d.mean) m /= static_cast<double>(pixels);
    d.offShare = static_cast<double>(off) / static_cast<double>(pixels);
    return d;
}

// Within the reference frames' allowance: at most 0.5/255 mean difference per channel, at most 0.1 % of pixels
// off by more than 4/255.
inline bool WithinTolerance(const Difference& d) {
    return *std::max_element(d.mean.begin(), d.mean.end()) <= 0.5 && d.offShare <= 0.001;
}

// The extensions beyond each path's version whose absence it has a fallback for. Some of them Mesa 22.3
// cannot remove (it warns "cannot be disabled": the direct state access and BGRA ones, the border-clamp ones),
// and an override naming one of those leaves out a good part of its list as well, GL_KHR_debug with it, so
// runs that check the debug output name only extensions Mesa can remove, or none.
constexpr const char* kWithoutExtras =
    "-GL_EXT_clip_control -GL_ARB_clip_control -GL_ARB_direct_state_access "
    "-GL_EXT_texture_format_BGRA8888 -GL_EXT_read_format_bgra -GL_EXT_draw_elements_base_vertex "
    "-GL_OES_draw_elements_base_vertex -GL_NV_polygon_mode -GL_EXT_texture_mirror_clamp_to_edge "
    "-GL_ARB_texture_mirror_clamp_to_edge -GL_EXT_provoking_vertex -GL_ARB_provoking_vertex";

// Mesa told to offer no more than a path may rely on: its version, and none of `extensions` (by default
// every extra the path can do without). Set for the runs of the program within its lifetime only.
class MesaOffers {
public:
    MesaOffers(const char* versionVariable, const char* version, const char* extensions = kWithoutExtras)
        : m_variable(versionVariable) {
        setenv(versionVariable, version, 1);
        if (*extensions) setenv("MESA_EXTENSION_OVERRIDE", extensions, 1);
    }
    ~MesaOffers() {
        unsetenv(m_variable);
        unsetenv("MESA_EXTENSION_OVERRIDE");
    }
    MesaOffers(const MesaOffers&) = delete;
    MesaOffers& operator=(const MesaOffers&) = delete;

private:
    const char* m_variable;
};
