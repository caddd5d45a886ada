// The curves under the timeline strip: a list of the script's animators and, for the selected one, a line
// per component over its span with its control points as dots and the playhead. The curves are sampled
// from the store the program plays from (copies: the animators belong to the scenes that fetched them),
// again after every reload the store takes; a refused reload leaves them as they were.
#pragma once
#include <string>
#include <vector>

#include "host/ui/DialogCanvas.h"
#include "script/XmlControlable.h"

class CTimelineCurves final : public CXmlControlable {
public:
    ~CTimelineCurves() override;
    void UpdateFromXml() override { m_bStale = true; }

    // Draws the list and the selected curve in the painter's rows fTop to fTop + fHeight.
    void Paint(host::ui::CanvasPainter& painter, float fTop, float fHeight);

    struct CCurve {
        std::string strId;
        float fStart, fDuration;                   // the span; the start is 0 where the script names none
        std::vector<std::vector<float>> samples;   // per component, evenly over the span
        std::vector<std::vector<float>> points;    // per component, the control points
    };

private:
    void Read();

    std::vector<CCurve> m_Curves;
    int m_iSelected = -1;
    bool m_bStale = true;
    bool m_bRegistered = false;   // told of the store's reloads
};
