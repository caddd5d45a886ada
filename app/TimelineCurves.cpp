/*
 * Samples the script's animators into plain lists of numbers and plots the selected one. A reload
 * only sets m_bStale; the next Paint that finds a store calls Read, which rebuilds m_Curves and
 * finds the selection again by id. Paint then draws from those lists, so the animators themselves
 * are needed only during Read.
 */
#include "app/TimelineCurves.h"

#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "core/Registry.h"
#include "script/XmlParser.h"

namespace {

// Counts intervals, so a curve has 161 samples. Paint divides by the same constant to place them.
constexpr int kSamples = 160;
constexpr float kListWidth = 150.0f, kMargin = 6.0f;
constexpr std::uint32_t kPlot = 0xFF1E2126, kFrame = 0xFF202020, kPlayhead = 0xFFFF3030, kText = 0xFF202020;
constexpr std::uint32_t kComponentColours[] = {0xFFE55050, 0xFF50D050, 0xFF5090F0, 0xFFE0E0E0};

// These overloads flatten each value type to a list, so Sample and Paint need no case per type.
std::vector<float> Components(float f) { return {f}; }
std::vector<float> Components(const D3DXVECTOR3& v) { return {v.x, v.y, v.z}; }
std::vector<float> Components(const D3DXVECTOR4& v) { return {v.x, v.y, v.z, v.w}; }

template <class T>
CTimelineCurves::CCurve Sample(const std::string& strId, const CAnimator<T>& animator) {
    // The duration gets a floor of 0.001 because Paint divides by it to place the playhead.
    CTimelineCurves::CCurve curve{strId, animator.m_bStartTimeUnset ? 0.0f : animator.m_fStartTime,
                                  std::max(animator.m_fDuration, 1e-3f), {}, {}};
    // Counted from a default value, so an animator without control points still gets one list per
    // component. Paint relies on samples and points having equal counts.
    const std::size_t nComponents = Components(T{}).size();
    curve.samples.resize(nComponents);
    curve.points.resize(nComponents);
    for (const T& point : animator.m_ControlPoints) {
        const std::vector<float> c = Components(point);
        for (std::size_t k = 0; k < nComponents; ++k) curve.points[k].push_back(c[k]);
    }
    // The points are already stored, so a single one still shows as a dot.
    if (animator.m_ControlPoints.size() < 2) return curve;   // nothing between the points to draw
    CAnimator<T> copy = animator;   // the position is the copy's to move
    for (int i = 0; i <= kSamples; ++i) {
        // Runs from 0 to 1 with both ends included; i = 40 gives 0.25.
        copy.m_fPosition = static_cast<float>(i) / kSamples;
        const std::vector<float> c = Components(copy.CalcPosition());
        for (std::size_t k = 0; k < nComponents; ++k) curve.samples[k].push_back(c[k]);
    }
    return curve;
}

}  // namespace

CTimelineCurves::~CTimelineCurves() {
    // Withdraws the registration made in Paint, so that no reload calls an object that is gone.
    if (m_bRegistered && GetScriptStore()) UnregisterControllable(this);
}

// Needs a script store: Paint checks for one before calling, and pStore is used here unchecked.
void CTimelineCurves::Read() {
    m_bStale = false;
    const CXmlParser* pStore = GetScriptStore();
    std::vector<CCurve> curves;
    for (const auto& [strId, p] : pStore->FloatAnimators()) curves.push_back(Sample(strId, *p));
    for (const auto& [strId, p] : pStore->D3DXVECTOR3Animators()) curves.push_back(Sample(strId, *p));
    for (const auto& [strId, p] : pStore->D3DXVECTOR4Animators()) curves.push_back(Sample(strId, *p));
    // One order by id across the three types, which were gathered one after another.
    std::sort(curves.begin(), curves.end(), [](const CCurve& a, const CCurve& b) { return a.strId < b.strId; });
    // Taken before m_Curves is replaced, since a reload can shift indexes: with a and b, b is 1;
    // after aa is added, it is 2. An id that has gone leaves -1.
    const std::string strSelected = m_iSelected >= 0 && m_iSelected < static_cast<int>(m_Curves.size()) ? m_Curves[m_iSelected].strId : "";
    m_Curves = std::move(curves);
    m_iSelected = -1;
    for (std::size_t i = 0; i < m_Curves.size(); ++i)
        if (m_Curves[i].strId == strSelected) m_iSelected = static_cast<int>(i);
}

void CTimelineCurves::Paint(host::ui::CanvasPainter& p, float fTop, float fHeight) {
    // Done on painting rather than on construction, as there may be no store yet; it is tried
    // again until there is one.
    if (!m_bRegistered && GetScriptStore()) {
        RegisterControllable(this);
        m_bRegistered = true;
    }
    if (m_bStale && GetScriptStore()) Read();

    std::vector<std::string> ids;
    for (const CCurve& c : m_Curves) ids.push_back(c.strId);
    m_iSelected = p.List(kMargin, fTop, kListWidth, fHeight, ids, m_iSelected);

    const float x0 = kMargin * 2 + kListWidth, x1 = p.Width() - kMargin, y0 = fTop + 14, y1 = fTop + fHeight;
    p.Fill(x0, y0, x1, y1, kPlot);
    p.Frame(x0, y0, x1, y1, kFrame);
    if (m_iSelected < 0 || m_iSelected >= static_cast<int>(m_Curves.size())) {
        p.Text(x0, fTop, kText, "Curves: pick an animator");
        return;
    }
    const CCurve& c = m_Curves[m_iSelected];
    float fLow = 0.0f, fHigh = 0.0f;
    bool bAny = false;
    for (const auto* pLines : {&c.samples, &c.points})
        for (const std::vector<float>& line : *pLines)
            for (float f : line)
                if (std::isfinite(f)) {
                    // The first finite value sets both bounds, so values from 5 to 8 are not
                    // stretched down to 0. Control points count too, which keeps their dots inside
                    // the plot.
                    fLow = bAny ? std::min(fLow, f) : f;
                    fHigh = bAny ? std::max(fHigh, f) : f;
                    bAny = true;
                }
    // y divides by this range, so it must not be zero. With no finite value at all it becomes 0 to
    // 1.
    if (!(fHigh > fLow)) fHigh = fLow + 1.0f;   // a flat curve sits in the middle
    // A range of 0 to 10 is drawn as -0.8 to 10.8.
    const float fPad = (fHigh - fLow) * 0.08f;
    fLow -= fPad, fHigh += fPad;
    auto x = [&](float fPosition) { return x0 + fPosition * (x1 - x0); };
    // Subtracted from y1 because pixel rows grow downwards.
    auto y = [&](float f) { return y1 - (f - fLow) / (fHigh - fLow) * (y1 - y0); };
    for (std::size_t k = 0; k < c.samples.size(); ++k) {
        const std::uint32_t colour = kComponentColours[k % std::size(kComponentColours)];
        const std::vector<float>& s = c.samples[k];
        for (std::size_t i = 1; i < s.size(); ++i)
            p.Line(x(static_cast<float>(i - 1) / kSamples), y(s[i - 1]), x(static_cast<float>(i) / kSamples), y(s[i]), colour);
        const std::vector<float>& pts = c.points[k];
        // Dots are spaced evenly by index: four points sit at 0, 1/3, 2/3 and 1 of the span.
        for (std::size_t i = 0; i < pts.size(); ++i)
            p.Dot(x(pts.size() > 1 ? static_cast<float>(i) / static_cast<float>(pts.size() - 1) : 0.0f), y(pts[i]), 2.5f, colour);
    }
    const float fNow = GetDemoTime();
    // Outside the span the line would land beyond the plot, so it is left out.
    if (fNow >= c.fStart && fNow <= c.fStart + c.fDuration)
        p.Line(x((fNow - c.fStart) / c.fDuration), y0, x((fNow - c.fStart) / c.fDuration), y1, kPlayhead, 2.0f);
    // The padding is taken off again for the figures shown.
    p.Text(x0, fTop, kText,
           FormatString("%s: %0.2f s to %0.2f s, %0.2f .. %0.2f", c.strId.c_str(), static_cast<double>(c.fStart),
                        static_cast<double>(c.fStart + c.fDuration), static_cast<double>(fLow + fPad),
                        static_cast<double>(fHigh - fPad)));
}
