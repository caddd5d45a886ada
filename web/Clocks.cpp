// What a page's test reads of the program's clocks: the demo clock as it would read now (a copy of the
// timer, sampled afresh), so that the music's heard position can be held against it at the same moment.
// -1 before the clock exists.
#include <emscripten.h>

#include "core/Registry.h"
#include "core/Timer.h"

extern "C" EMSCRIPTEN_KEEPALIVE double lumaris_demo_clock() {
    const CTimer* pTimer = GetDemoTimer();
    if (!pTimer) return -1.0;
    CTimer now = *pTimer;
    now.Update();
    return now.GetTime();
}
