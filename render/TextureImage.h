// A textured, tinted rectangle given in pixels of the current render target. Its corners are unprojected
// at viewport depth 0.01 through the viewport, projection and world in force and the view of the image's
// own camera, so the quad lands on exactly those pixels whatever the projection. The quad is rebuilt only
// when a parameter changed since the last build.
#pragma once
#include "platform/gfx/ImageLoader.h"
#include "render/AnimatorHolder.h"
#include "render/Camera.h"
#include "render/SchedulerObject.h"
#include "render/StateHolder.h"

#include <optional>
#include <string>
#include <vector>

struct ImageVertex {
    float x, y, z;       // world space, from the unprojection
    D3DCOLOR diffuse;    // the image colour
    float u, v;
};
constexpr DWORD D3DFVF_IMAGEVERTEX = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct ImageTexCoord {
    float u, v;
    float builtU, builtV;   // as at the last build
};

class CTextureImage : public CAnimatorHolder, public CSchedulerObject, public CStateHolder {
public:
    CTextureImage();
    ~CTextureImage() override;

    void LoadTexture(std::string strDirectory, std::string strName);
    void Update(float fTime) override;
    void BeginDraw(float fTime);
    void EndDraw();
    bool HasChanged();
    void BuildQuad();
    // Whether the quad shows its texture at less than one texel a pixel along both of its sides, so that
    // only level 0 is sampled, through the magnification filter.
    bool IsMagnified() const;
    // Whether the draw is a multiply by the texture as it is (source factor zero, destination factor the
    // source colour, the texel modulated by a white, opaque image colour, the quad unmoved in depth and
    // showing the whole texture), so that pixels reading only white texels would not change.
    bool MultipliesByItsTexture() const;
    // Whether the draw adds source × dwSource to target × dwDest, with no scissor test of its own.
    bool BlendsAs(DWORD dwSource, DWORD dwDest) const;
    // Whether stage 0 gives the texel modulated by the image colour, as an image draws it.
    bool ModulatesTextureByColor() const;
    // The colour the quad's corners carry, from m_vColor.
    D3DCOLOR QuadColor() const;

    IDirect3DVertexBuffer9* m_pVertexBuffer;   // four ImageVertex, owned
    IDirect3DTexture9* m_pTexture;             // owned; null for the effect classes
    D3DXIMAGE_INFO m_ImageInfo;                // of a picture loaded from a file
    D3DXVECTOR3 m_vPosition;                   // x, y: top-left pixel; z: push-back in world units
    float m_fWidth, m_fHeight;                 // pixels
    D3DXVECTOR3 m_vBuiltPosition;
    float m_fBuiltWidth, m_fBuiltHeight;
    D3DXVECTOR4 m_vColor;                      // red, green, blue, alpha, 0 to 255
    D3DXVECTOR4 m_vBuiltColor;
    CCamera* m_pCamera;                        // owned
    D3DXMATRIX m_matSavedView;
    ImageTexCoord m_TexCoords[4];              // top-left, top-right, bottom-right, bottom-left
    // The texture's white middle (WhiteTexels), found the first time the image multiplies by it: reading the
    // texels back costs a picture's worth of copying, at start-up, for each picture otherwise.
    mutable std::optional<RECT> m_oWhiteTexels;
    D3DXVECTOR3 m_vEye, m_vLookAt, m_vUp;      // the private camera's placement
    DWORD m_dwSavedFVF;

protected:
    // The scissor rectangles, in pixels of the target, outside which drawing the quad would change
    // nothing; false when it may change any pixel. Asked with the image's states in force; bMagnified says
    // the texture is read from level 0 through the magnification filter all over.
    virtual bool BandsThatChange(bool bMagnified, std::vector<RECT>* pBands) const;

private:
    // Draws the quad through each scissor rectangle, clipped to the viewport.
    void DrawThrough(const std::vector<RECT>& bands);

    bool m_bQuadBuilt = false;   // an image drawn before any build builds its quad first
};
