// What the blur and glow effects share: a pyramid of render-target levels, each level filled by two
// full-target quads (source into its temporary level, that into the level) with the same step sizes, and
// the effect quads themselves. It owns nothing: targets and effects stay members of the image that draws.
#pragma once
#include "platform/gfx/D3D9.h"
#include "platform/gfx/Effect.h"

class CEffect;
class CRenderToTexture;
class CTexelTaps;
class CTextureImage;

// A quarter of an 8-bit step: a weight, or a difference, below it cannot move a pixel.
inline constexpr float kNegligibleWeight = 0.25f / 255.0f;

// The taps' weights at offsets 0 to 6, as the blur effects have them.
inline constexpr float kTapWeights[7] = {0.199471f, 0.176033f, 0.120985f, 0.064759f, 0.026995f, 0.008764f, 0.002216f};

// What the blur effects' 13 taps weigh together: a level blurred with its taps on one point is its source
// times this, once per pass.
inline constexpr float kBlurTapSum = 0.998975f;

// Whether a level blurred by both passes with taps `fStepTexels` apart, then scaled by `fGain`, is its
// source times kBlurTapSum² × fGain to within kNegligibleWeight, however sharp the source.
bool BlurStepIsNegligible(float fStepTexels, float fGain);

// A new effect of `iResource` with `szTechnique` made current.
CEffect* LoadEffectTechnique(int iResource, const char* szTechnique);

// 2^iPower computed in floating point and truncated, as the level sizes divide by it.
int PyramidDivisor(int iPower);

// Creates level i, then temporary level i, for i from 0; both (w div a) × (h div a) with a = 2^(iFirstPower + i).
void CreatePyramidLevels(CRenderToTexture** ppLevels, CRenderToTexture** ppTempLevels, int iLevels, int iFirstPower,
                         int iWidth, int iHeight, float fNear, float fFar);
void DeletePyramidLevels(CRenderToTexture** ppLevels, CRenderToTexture** ppTempLevels, int iLevels);

// Sets "firstTexture", "secondTexture", ... (at most six) to the textures of the levels.
void SetLevelTextures(ID3DXEffect* pEffect, CRenderToTexture* const* ppLevels, int iLevels);

// What a blur's merge reads: the levels' textures and "birghtness". Given `pCapture`, level 0 is read from
// the capture itself, the taps' weight it would have had folded into the brightness.
void SetMergeInputs(ID3DXEffect* pEffect, CRenderToTexture* const* ppLevels, int iLevels, CRenderToTexture* pCapture,
                    float fBrightness);

// Draws the image's full-target quad at iWidth × iHeight in pass uPass of the effect's current technique,
// whose parameters the caller has set.
void DrawEffectQuad(CTextureImage& image, CEffect* pEffect, UINT uPass, int iWidth, int iHeight, float fTime);

struct SBlurPass {
    CEffect* pEffect;
    UINT uPass;
};

// One level: the vertical pass from pSource into pTempLevel, the horizontal from there into pLevel; each sets
// "horizontalStepSize", "verticalStepSize" and "firstTexture" and draws at iWidth × iHeight. A pass
// `pTexelTaps` can draw (a source as large as the level, a step of whole texels) it draws instead.
// Each pass replaces its whole target without blending, so the targets' colour is not cleared first. Their
// corner of the depth-stencil buffer is cleared by the vertical pass with bClearDepth: the levels grow
// smaller and draw without depth, so a pyramid's first pass clears what all of its passes would.
void BlurIntoLevel(CTextureImage& image, const SBlurPass& vertical, const SBlurPass& horizontal,
                   IDirect3DTexture9* pSource, CRenderToTexture* pTempLevel, CRenderToTexture* pLevel, int iWidth,
                   int iHeight, float fHorizontalStep, float fVerticalStep, float fTime, CTexelTaps* pTexelTaps,
                   bool bClearDepth);
