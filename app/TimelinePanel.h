// The timeline strip under the control panel's designed controls: scene spans, marks of the script's start
// and end times, the music's waveform, the loop range and the playhead. A click or drag scrubs, Shift+drag
// sets the loop, the wheel zooms around the cursor, a right-button drag pans, "Fit" shows everything again.
// It reads the script store every time it is drawn, so it follows reloads. Under it, the animators' curves.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app/Timeline.h"
#include "host/ui/DialogCanvas.h"

class CTimelineCurves;
class CWaveform;

class CTimelinePanel final : public host::ui::DialogCanvas {
public:
    static constexpr int kWidth = 600, kHeight = 262;   // pixels under the designed controls

    // The waveform of `strMusic` is read in the background once the panel is first drawn.
    explicit CTimelinePanel(std::string strMusic);
    ~CTimelinePanel() override;

    void Paint(host::ui::CanvasPainter& painter) override;

private:
    enum EDrag { DRAG_NONE, DRAG_SCRUB, DRAG_LOOP, DRAG_PAN };

    void Input(host::ui::CanvasPainter& painter, float fTotal);

    std::string m_strMusic;
    std::unique_ptr<CWaveform> m_pWaveform;
    std::unique_ptr<CTimelineCurves> m_pCurves;
    CTimelineView m_View;
    EDrag m_eDrag = DRAG_NONE;
    float m_fDragFrom = 0.0f;   // the loop's first end, or the pan's last mouse x
};
