// The television set: a mesh drawn with its own bump-mapping effect, showing a looping video as its diffuse
// map, tinted by a reflected environment cube. The video starts on the first draw, one second in; a run that
// starts after m_fVideoStartTime shows it where a run from the start would, so any range of frames is the
// same as that range of a whole run.
#pragma once
#include <string>

#include "media/DShowTextureRenderer.h"
#include "render/Effect.h"
#include "render/Mesh.h"
#include "render/Trigger.h"

class CTvCube : public CMesh {
public:
    CTvCube();
    ~CTvCube() override;

    void LoadBumpTexture(std::string strFile);
    void LoadCubeTexture(std::string strFile);
    void LoadMesh(std::string strMesh);
    void LoadVideo(std::string strFile);
    void Draw(float fTime) override;
    // Lays the set's depth, drawing no colour and leaving the video alone, with the world transform composed
    // for it (which, as a draw does, it then resets). Drawn ahead of what stands behind the set, it keeps
    // the depth test from shading pixels the set will cover: its draw with the same transform lands on
    // exactly these depths, which the depth test lets through.
    void UpdateDepth();
    // Where the video stands at demo time fTime, the first draw of a run that started at fTime.
    double VideoPositionAt(float fTime) const;

    CEffect* m_pEffect;                    // owned
    IDirect3DTexture9* m_pDiffuseTexture;  // the video's texture, owned by its renderer filter
    IDirect3DTexture9* m_pBumpTexture;     // owned
    IDirect3DCubeTexture9* m_pCubeTexture; // owned
    CDShowTextureRenderer* m_pVideo;       // owned
    CTrigger m_VideoStarted;
    float m_fVideoStartTime;               // the demo time of the scene's first frame, where the video starts
    float m_Brightness;
    float m_SecondBrightness;              // of render target 1, when one is set
    float m_LerpPercent;
    float m_DiffusePercent;
};
