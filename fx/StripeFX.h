// Moving stripes over the whole screen: the stripe picture stretched over the window with one axis of its
// texture coordinates collapsed to a line of texels that slides through the picture with the demo time.
// The bands are added onto the frame (source × source + target); the sampler wraps so the line can run on.
#pragma once
#include <string>

#include "fx/StripeLight.h"
#include "render/TextureImage.h"

class CStripeFX : public CTextureImage {
public:
    CStripeFX();
    ~CStripeFX() override;

    void LoadStripeTexture(std::string strDirectory, std::string strName);
    // Throws "Design Error! Unknow stripe type." for a type other than 0 or 1.
    void UpdateTexCoords();
    void Update(float fTime) override;

    float m_fOffset;   // position of the sampled line in texture coordinates
    float m_fSpan;     // width of the sampled band in texture coordinates
    float m_fSpeed;    // texture coordinates per second
    int m_iType;       // 1: the line runs along v and moves along u; 0: along u, moving along v

protected:
    // A type-1 stripe draws only the rows that its colour brightens (StripeLight.h).
    bool BandsThatChange(bool bMagnified, std::vector<RECT>* pBands) const override;

private:
    // Whether the stripe is drawn as it always is: its texel times its colour, added as source × source
    // onto an 8-bit target, the texture wrapping, the quad unmoved in depth.
    bool AddsSourceSquared() const;

    TexelBrightness m_Brightness;   // of the stripe picture, found on loading
};
