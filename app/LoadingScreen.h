// The picture shown while the program builds its objects, uncovered from left to right by one
// thirty-fourth of the window width per tick; each tick logs a line and renders one whole frame.
// There is one, registered with SetLoadingScreen and reached through LoadingTick(); it is never reset.
#pragma once
#include "core/Registry.h"

class CTextureImage;

class CLoadingScreen : public CLoadingProgress {
public:
    CLoadingScreen();
    void Tick() override;

    CTextureImage* m_pImage;   // owned
    float m_fProgress;         // uncovered fraction of the window width
    int m_iTicks;
};
