/*
 * Accepts 24-bit RGB video, creates a texture to match and copies each frame into it.
 * CheckMediaType vets the type, SetMediaType records the dimensions and creates the texture, and
 * DoRenderSample then relies on those fields for every frame. An unsupported texture format met on
 * the streaming thread travels as an atomic flag to LogRenderErrors, which writes it to the log on
 * the main thread.
 */
#include "media/TextureRenderer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/LastResult.h"
#include "core/Log.h"
#include "core/Registry.h"

namespace {

constexpr CLSID kClsidTextureRenderer = {0x71771540, 0x2017, 0x11cf, {0xae, 0x26, 0x00, 0x20, 0xaf, 0xd7, 0x97, 0x67}};
constexpr const char* kFormatError = "Invalid texture format: D3DFMT_A1R5G5B5 (not supperted yet)";

inline std::uint32_t ReadWord(const BYTE* p) {
    // Copied bytewise because p need not be aligned for a 32-bit read.
    std::uint32_t w;
    std::memcpy(&w, p, 4);   // little-endian bytes: the first is the lowest
    return w;
}

// One row of blue, green, red pixels into 0xFFRRGGBB texels: groups of four pixels from three words,
// then the rest one by one.
void ConvertRow(const BYTE* pSrc, std::uint32_t* pDst, LONG iWidth) {
    // Twelve bytes hold four pixels: w0 is B0 G0 R0 B1, w1 is G1 R1 B2 G2 and w2 is R2 B3 G3 R3,
    // lowest byte first. Pixel 1 thus takes its blue from the top of w0, and the low half of w1
    // moves up 8 bits to put green and red above it. A row of 6 pixels makes one group and leaves
    // 2 to the second loop, so no read passes the row's last pixel.
    LONG x = 0;
    for (; x + 4 <= iWidth; x += 4, pSrc += 12, pDst += 4) {
        const std::uint32_t w0 = ReadWord(pSrc), w1 = ReadWord(pSrc + 4), w2 = ReadWord(pSrc + 8);
        pDst[0] = 0xFF000000u | (w0 & 0x00FFFFFFu);
        pDst[1] = 0xFF000000u | (w0 >> 24) | ((w1 & 0x0000FFFFu) << 8);
        pDst[2] = 0xFF000000u | (w1 >> 16) | ((w2 & 0x000000FFu) << 16);
        pDst[3] = 0xFF000000u | (w2 >> 8);
    }
    for (; x < iWidth; ++x, pSrc += 3, ++pDst)
        *pDst = 0xFF000000u | static_cast<std::uint32_t>(pSrc[2]) << 16 | static_cast<std::uint32_t>(pSrc[1]) << 8 | pSrc[0];
}

}  // namespace

CTextureRenderer::CTextureRenderer(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseVideoRenderer(kClsidTextureRenderer, nullptr, pUnk, phr),
      m_pTexture(nullptr),
      m_TextureFormat(D3DFMT_UNKNOWN),
      m_VideoWidth(0),
      m_VideoHeight(0),
      m_VideoPitch(0) {
    *phr = S_OK;
}

// The graph lets the filter go on the main thread, which owns the device.
CTextureRenderer::~CTextureRenderer() {
    // Still null when no media type was ever set, as when the pins were not connected.
    if (m_pTexture) m_pTexture->Release();
}

HRESULT CTextureRenderer::CheckMediaType(const CMediaType* pmt) {
    if (!pmt) return E_POINTER;
    // SetMediaType casts the format block to VIDEOINFOHEADER without a test of its own, so this
    // check is what makes that cast valid. Accepting another format type means changing both.
    if (*pmt->FormatType() != FORMAT_VideoInfo) return E_INVALIDARG;
    if (*pmt->Type() == MEDIATYPE_Video && *pmt->Subtype() == MEDIASUBTYPE_RGB24) return S_OK;
    return E_FAIL;
}

HRESULT CTextureRenderer::SetMediaType(const CMediaType* pmt) {
    g_Log.StartScope("CTextureRenderer::SetMediaType");
    const auto* pVih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->Format());
    m_VideoWidth = pVih->bmiHeader.biWidth;
    // biHeight carries a sign for the row order; the copy needs the number of rows.
    m_VideoHeight = std::abs(pVih->bmiHeader.biHeight);
    // Rounds up to a multiple of 4: a width of 5 gives 15 bytes and a pitch of 16, a width of 4
    // stays at 12.
    m_VideoPitch = (m_VideoWidth * 3 + 3) & ~3;

    g_Log.Append("- Creating normal texture").EndLine(g_cEndLine);
    // A single level, as each frame fills level 0 alone. The managed pool lets the CPU lock the
    // texture and keeps it across a device reset.
    g_hr = GetDevice()->CreateTexture(static_cast<UINT>(m_VideoWidth), static_cast<UINT>(m_VideoHeight), 1, 0,
                                      D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &m_pTexture, nullptr);
    if (FAILED(g_hr)) {
        g_Log.Append("- Could not create the D3DX texture!  hr=0x").AppendHex(static_cast<unsigned>(g_hr)).EndLine(g_cEndLine);
        return g_hr;
    }

    D3DSURFACE_DESC ddsd{};
    g_hr = m_pTexture->GetLevelDesc(0, &ddsd);
    if (FAILED(g_hr)) {
        g_Log.Append("- Could not get level Description of D3DX texture! hr = 0x")
            .AppendHex(static_cast<unsigned>(g_hr))
            .EndLine(g_cEndLine);
        return g_hr;
    }
    IDirect3DSurface9* pSurface = nullptr;
    g_hr = m_pTexture->GetSurfaceLevel(0, &pSurface);
    if (SUCCEEDED(g_hr)) {
        g_hr = pSurface->GetDesc(&ddsd);
        pSurface->Release();
    }

    // Taken from the surface, not assumed from the request, because DoRenderSample chooses its
    // conversion by it.
    m_TextureFormat = ddsd.Format;
    if (m_TextureFormat == D3DFMT_X8R8G8B8 || m_TextureFormat == D3DFMT_A1R5G5B5) {
        g_Log.EndScope();
        return S_OK;
    }
    g_Log.Append("- Texture is format we can't handle! Format = ")
        .AppendInt(static_cast<int>(m_TextureFormat))
        .EndLine(g_cEndLine);
    return VFW_E_TYPE_NOT_ACCEPTED;
}

// Streaming thread: touches nothing but the sample and the texture (whose lock serialises it with the
// main thread's upload), and neither logs nor writes the last result.
HRESULT CTextureRenderer::DoRenderSample(IMediaSample* pSample) {
    if (!pSample) return E_POINTER;
    if (!m_pTexture) return E_UNEXPECTED;

    BYTE* pBuffer = nullptr;
    pSample->GetPointer(&pBuffer);

    D3DLOCKED_RECT d3dlr{};
    if (FAILED(m_pTexture->LockRect(0, &d3dlr, nullptr, 0))) return E_FAIL;

    if (m_TextureFormat == D3DFMT_X8R8G8B8) {
        // The frame's last row in memory is the picture's top, so reading starts there and steps
        // back. With 240 rows of 960 bytes the start is at 239 * 960 = 229,440. The cast comes
        // before the multiplication so that the offset is not computed in 32 bits on a 64-bit
        // build.
        const BYTE* pSrc = pBuffer + static_cast<std::ptrdiff_t>(m_VideoHeight - 1) * m_VideoPitch;   // picture's top
        auto* pDst = static_cast<BYTE*>(d3dlr.pBits);
        // The two pitches are separate: the locked texture's rows may be longer than width * 4
        // bytes.
        for (LONG y = 0; y < m_VideoHeight; ++y, pSrc -= m_VideoPitch, pDst += d3dlr.Pitch)
            ConvertRow(pSrc, reinterpret_cast<std::uint32_t*>(pDst), m_VideoWidth);
    } else if (m_TextureFormat == D3DFMT_A1R5G5B5) {
        // The texture keeps its texels and the frame still counts as rendered. Several such frames
        // before the next poll give one log line.
        m_bFormatErrorPending.store(true, std::memory_order_release);
    }

    if (FAILED(m_pTexture->UnlockRect(0))) return E_FAIL;
    return S_OK;
}

// The exchange reads and clears the flag in one step, so a frame that sets it at the same moment
// is reported now or at the next call, not lost.
void CTextureRenderer::LogRenderErrors() {
    if (m_bFormatErrorPending.exchange(false, std::memory_order_acq_rel)) g_Log.Append(kFormatError).EndLine(g_cEndLine);
}
