/*
 * Turns the held-key table into camera motion: the clock time since the previous step, times the
 * stride size, gives one step that scales each move, turn and roll.
 */
#include "demo/FreeFlight.h"

#include "core/Registry.h"
#include "platform/win/Windows.h"
#include "render/Camera.h"

// The entries follow the order of EFlightKey, which indexes both arrays.
const int g_iFlightKeyCodes[FK_COUNT] = {'W', 'S', 'D', 'A', 'R', 'F', VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, 'X', 'Z'};
bool g_bKeyHeld[FK_COUNT] = {};
float g_fStrideSize = 100.0f;
float g_fLastMoveTime = -1.0f;

void FreeFlightStep() {
    if (g_fLastMoveTime != -1.0f) {
        const float fStep = g_fStrideSize * (GetFlightClockTime() - g_fLastMoveTime);
        const auto held = [fStep](EFlightKey key) { return g_bKeyHeld[key] ? fStep : 0.0f; };
        CCamera* pCamera = GetGlobalCamera();
        // Opposite keys held together cancel out: W with S gives fStep - fStep = 0.
        pCamera->Move(held(FK_W) - held(FK_S), held(FK_R) - held(FK_F), held(FK_D) - held(FK_A));
        if (g_bKeyHeld[FK_LEFT]) pCamera->Turn(-10.0f * fStep, 0.0f);
        if (g_bKeyHeld[FK_RIGHT]) pCamera->Turn(10.0f * fStep, 0.0f);
        if (g_bKeyHeld[FK_UP]) pCamera->Turn(0.0f, -10.0f * fStep);
        if (g_bKeyHeld[FK_DOWN]) pCamera->Turn(0.0f, 10.0f * fStep);
        if (g_bKeyHeld[FK_X]) pCamera->Roll(-fStep);
        if (g_bKeyHeld[FK_Z]) pCamera->Roll(fStep);
    }
    g_fLastMoveTime = GetFlightClockTime();
}
