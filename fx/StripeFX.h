// Moving stripes over the whole screen: the stripe picture stretched over the window with one axis of its
// texture coordinates collapsed to a line of texels that slides through the picture with the demo time.
// The bands are added onto the frame (source × source + target); the sampler wraps so the line can run on.
#pragma once
#include <string>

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
};
