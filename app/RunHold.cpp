/*
 * Pins the demo clock to one recorded moment; that optional value is also the state, set once by
 * AfterFrame and ignored while empty.
 */
#include "app/RunHold.h"

#include "app/TimelineControl.h"
#include "core/Log.h"
#include "core/Registry.h"
#include "media/Sound.h"

void CRunHold::AfterClockUpdate() {
    if (!m_ofHeld) return;
    SetDemoTime(*m_ofHeld);
    g_Timeline.NoteMove();
}

void CRunHold::AfterFrame() {
    if (!m_bOn || m_ofHeld) return;
    m_ofHeld = GetDemoTime();
    if (CSound* pSound = GetSound()) pSound->Stop();
    g_Log.Append("Holding the demo time at ").AppendFloat(*m_ofHeld).EndLine(g_cEndLine);
}
