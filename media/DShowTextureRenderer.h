// A filter graph that plays one video file into a CTextureRenderer's texture. Built, started, seeked and
// polled from the main thread; at the end of the stream it seeks back to the start, so the video loops.
#pragma once
#include <string>

#include "media/TextureRenderer.h"
#include "platform/av/DShow.h"

class CDShowTextureRenderer {
public:
    CDShowTextureRenderer();
    ~CDShowTextureRenderer();
    CDShowTextureRenderer(const CDShowTextureRenderer&) = delete;
    CDShowTextureRenderer& operator=(const CDShowTextureRenderer&) = delete;

    void InitDShowTextureRenderer(std::string strDir, std::string strFile);
    void Start();
    void PollEvents();
    HRESULT SetPosition(double dTime);

    IGraphBuilder* m_pGB;
    IMediaControl* m_pMediaControl;
    IMediaPosition* m_pMediaPosition;
    IMediaEvent* m_pMediaEvent;
    IBaseFilter* m_pRendererFilter;            // holds a reference
    CTextureRenderer* m_pTextureRenderer;      // the same filter; no reference of its own
};
