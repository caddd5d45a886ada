// The picture shown while the program builds its objects, uncovered from left to right by one
// thirty-fourth of the window width per tick; each tick logs a line and renders one whole frame. While the
// back buffer still holds the last tick's frame, a tick redraws only the columns it uncovers: the same
// frame for a thirty-fourth of the fill, which over a start-up adds up to some seventeen screens' worth.
// There is one, registered with SetLoadingScreen and reached through LoadingTick(); it is never reset.
#pragma once
#include "core/Registry.h"
#include "platform/gfx/D3D9.h"

class CTextureImage;

class CLoadingScreen : public CLoadingProgress {
public:
    CLoadingScreen();
    void Tick() override;

    CTextureImage* m_pImage;   // owned
    float m_fProgress;         // uncovered fraction of the window width
    int m_iTicks;

private:
    // The columns a tick changes when the picture's edge moves from `fFrom` to `fTo` of the window width,
    // with a column to spare on each side for the rasterizer's rounding; empty once past the right edge.
    static RECT NewColumns(float fFrom, float fTo);

    unsigned long long m_uShownFrame = 0;   // FramesPresented() after the last tick's frame; 0: none yet
};
