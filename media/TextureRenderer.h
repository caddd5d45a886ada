// A video renderer filter that copies every 24-bit RGB frame into a Direct3D texture of the video's size,
// turning the bottom-up frame into top-down 32-bit texels. Frames arrive on the graph's streaming thread;
// the texture's own lock keeps that copy apart from the main thread's upload and drawing.
#pragma once
#include <atomic>

#include "platform/av/BaseClasses.h"
#include "platform/gfx/D3D9.h"

class CTextureRenderer : public CBaseVideoRenderer {
public:
    CTextureRenderer(LPUNKNOWN pUnk, HRESULT* phr);
    ~CTextureRenderer() override;

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT DoRenderSample(IMediaSample* pSample) override;

    // Main thread: writes to the log what the streaming thread could not report itself.
    void LogRenderErrors();

    IDirect3DTexture9* m_pTexture;   // owned; null until SetMediaType
    D3DFORMAT m_TextureFormat;
    LONG m_VideoWidth;
    LONG m_VideoHeight;              // always positive
    LONG m_VideoPitch;               // source row bytes, padded to 4

private:
    std::atomic<bool> m_bFormatErrorPending{false};   // set by the streaming thread, cleared by the main thread
};
