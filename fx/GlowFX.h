// A glow around the bright parts of the picture: the scene is captured once, a bright pass keeps what is
// above a threshold, four ever smaller blurred copies are made of it, and Update adds their merge onto
// whatever target is current. Its quads draw without Z; only the merge is additive.
#pragma once
#include "render/Effect.h"
#include "render/RenderToTexture.h"
#include "render/TextureImage.h"

class CTexelTaps;

class CGlowFX : public CTextureImage {
public:
    static constexpr int kLevels = 4;

    CGlowFX();
    ~CGlowFX() override;

    void BeginCapture();
    // Begins the capture as a copy of the current target, its depth and projection kept: the scene's
    // render pass draws what both passes share once, and the glow pass goes on from there.
    void ContinueCapture();
    // While the capture is open: draws go into the capture and, as render target 1, into the target it
    // replaced, for pixel functions that fill both. False where the two cannot be drawn together: then
    // nothing changed, and each pass draws its own.
    bool BeginDrawingIntoBoth();
    void EndDrawingIntoBoth();
    // Ends the capture; Process does it too when it is still open.
    void EndCapture();
    // Ends the capture, runs the bright pass and blurs it into the levels.
    void Process();
    void BlurLevel(int iLevel);
    // Whether level iLevel's vertical pass reads its source halved into the level first, a texel a tap, for
    // the same pixels: the source twice the level's size, its taps an even number of source texels apart,
    // each then halfway between four texels, and the addressing in force wrapping, so that the taps beyond
    // the border read what the halved copy's do; and the level at least m_iHalveFromPixels large.
    bool ReadsHalvedSource(int iLevel, float fVerticalStep) const;
    // Where the bright pass goes: level 0 at level size, else the full-size bright target.
    CRenderToTexture* BrightTarget() const { return m_bBrightAtLevelSize ? m_pLevels[0] : m_pBrightTarget; }
    void Update(float fTime) override;

    int m_iWidth, m_iHeight;                     // full size
    // Whether the bright pass is drawn at level 0's size, into level 0, which its vertical pass reads and
    // leaves free. At an even size each of level 0's taps reads four whole texels of a full-size bright
    // target, halfway between them: a half-size one holding what those reads give makes the same levels,
    // but at the top and bottom rows when the addressing in force clamps, where the full-size taps beyond
    // the border read the edge row only. Set at even sizes.
    bool m_bBrightAtLevelSize;
    // The smallest level whose source is halved first. The halving is a pass of its own, which costs a
    // software rasterizer with many threads a fixed share of a frame whatever its size; it saves only
    // where the vertical pass's reads cost more: 800x600 (levels of 200x150 and less) blurs faster on
    // llvmpipe without it, at 2 threads as at 15, and 1920x1080 keeps it for its 480x270 level.
    int m_iHalveFromPixels;
    float m_fBlur;                               // "blur" of the merge; also scales the sample step
    CRenderToTexture* m_pSceneTarget;            // owned; the capture
    CRenderToTexture* m_pLevels[kLevels];        // owned; level k is the size divided by 2^(k+1)
    CRenderToTexture* m_pTempLevels[kLevels];    // owned; the vertical pass of each level
    CRenderToTexture* m_pBrightTarget;           // owned; the full-size bright pass, unused at level size
    CEffect* m_pHorizontalEffect;                // owned
    CEffect* m_pVerticalEffect;                  // owned
    CEffect* m_pMergeEffect;                     // owned
    CEffect* m_pBrightPassEffect;                // owned
    CEffect* m_pHalfBrightPassEffect;            // owned; the bright pass at level size
    CTexelTaps* m_pTexelTaps;                    // owned; the passes over a source of their own size
};
