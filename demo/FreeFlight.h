// The free-flight camera of the composing tools: while keys are held in the render window, each frame
// moves, turns and rolls the global camera by the demo time passed since the previous frame's step.
#pragma once

// The keys of the free-flight table, as indexes of g_bKeyHeld.
enum EFlightKey { FK_W, FK_S, FK_D, FK_A, FK_R, FK_F, FK_LEFT, FK_RIGHT, FK_UP, FK_DOWN, FK_X, FK_Z, FK_COUNT };

extern const int g_iFlightKeyCodes[FK_COUNT];   // virtual-key code of each key
extern bool g_bKeyHeld[FK_COUNT];               // set on key down, cleared on key up
extern float g_fStrideSize;                     // world units per second
extern float g_fLastMoveTime;                   // demo time of the last step; -1.0: none yet

// Once per frame, on the demo clock (the real one while the demo time is held). After -1.0 (start, or any key release) the step only takes the time.
void FreeFlightStep();
