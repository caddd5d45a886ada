#include "media/Sound.h"

#include <cstdio>
#include <vector>

#include "core/ComRef.h"
#include "core/LastResult.h"
#include "core/Log.h"

namespace {

CSound::MutedReason g_pMutedReason = nullptr;

// Once a run, on the terminal and in the log: a machine without sound plays on in silence, and says why.
void SayWhenMuted() {
    static bool s_bSaid = false;
    const std::string strReason = g_pMutedReason ? g_pMutedReason() : std::string();
    if (s_bSaid || strReason.empty()) return;
    s_bSaid = true;
    const std::string strLine = CSound::kMutedLine + strReason;
    std::fprintf(stderr, "%s\n", strLine.c_str());
    std::fflush(stderr);
    g_Log.Append(strLine).EndLine(g_cEndLine);
}

}  // namespace

const char* const CSound::kMutedLine = "lumaris: no sound device, the music is muted: ";

void CSound::SetMutedReason(MutedReason pReason) { g_pMutedReason = pReason; }

CSound::CSound()
    : m_pGraphBuilder(nullptr),
      m_pMediaControl(nullptr),
      m_pMediaEvent(nullptr),
      m_pBasicAudio(nullptr),
      m_pMediaSeeking(nullptr),
      m_pMediaPosition(nullptr) {}

CSound::~CSound() {
    // Each interface queried from the graph holds a reference of its own, so each needs its own
    // release beside that of m_pGraphBuilder.
    SafeRelease(m_pMediaEvent);
    SafeRelease(m_pMediaSeeking);
    SafeRelease(m_pMediaPosition);
    SafeRelease(m_pMediaControl);
    SafeRelease(m_pBasicAudio);
    SafeRelease(m_pGraphBuilder);
}

void CSound::LoadMP3(std::string strFile) {
    g_Log.StartScope("CSound::LoadMP3()");
    g_Log.Append("- Initialize the interface for DirectShow's GraphBuilder").EndLine(g_cEndLine);
    g_hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                            reinterpret_cast<void**>(&m_pGraphBuilder));
    if (FAILED(g_hr)) {
        g_Log.EndScope();
        return;
    }
    g_Log.Append("- Loading file: ").Append(strFile).EndLine(g_cEndLine);

    // Sized for the whole path, terminator included.
    const int nChars = MultiByteToWideChar(CP_ACP, 0, strFile.c_str(), -1, nullptr, 0);
    std::vector<WCHAR> wFile(nChars > 0 ? nChars : 1, u'\0');
    MultiByteToWideChar(CP_ACP, 0, strFile.c_str(), -1, wFile.data(), static_cast<int>(wFile.size()));
    g_hr = m_pGraphBuilder->RenderFile(wFile.data(), nullptr);
    // The demo goes on silently without its music; the log says why.
    if (FAILED(g_hr))
        g_Log.Append("- Could not render the file! hr=0x").AppendHex(static_cast<unsigned>(g_hr)).EndLine(g_cEndLine);
    const bool bRendered = SUCCEEDED(g_hr);

    g_hr = m_pGraphBuilder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pMediaControl));
    g_hr = m_pGraphBuilder->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&m_pMediaEvent));
    g_hr = m_pGraphBuilder->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&m_pMediaSeeking));
    g_hr = m_pGraphBuilder->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&m_pMediaPosition));
    g_hr = m_pGraphBuilder->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&m_pBasicAudio));
    // Full volume: no attenuation.
    g_hr = m_pBasicAudio ? m_pBasicAudio->put_Volume(0) : E_NOINTERFACE;
    g_Log.EndScope();
    // After the scope, which holds the designed lines only.
    if (bRendered) SayWhenMuted();
}

// Without a graph (creation failed, or nothing loaded) the operations do nothing and report E_POINTER.
HRESULT CSound::Play() {
    g_hr = m_pMediaControl ? m_pMediaControl->Run() : E_POINTER;
    return g_hr;
}

HRESULT CSound::Stop() {
    g_hr = m_pMediaControl ? m_pMediaControl->Stop() : E_POINTER;
    return g_hr;
}

// fTime is in seconds: 1.5 becomes 15,000,000 units. The product is formed in long double because
// a float's 24-bit mantissa could not hold such counts exactly for long.
HRESULT CSound::Seek(float fTime) {
    // 100-ns units, truncated toward zero.
    LONGLONG llPosition = static_cast<LONGLONG>(static_cast<long double>(fTime) * 1000 * 1000 * 10);
    // Moves the current position alone; AM_SEEKING_NoPositioning leaves the stop position as it
    // was, which is why its pointer may be null.
    g_hr = m_pMediaSeeking ? m_pMediaSeeking->SetPositions(&llPosition, AM_SEEKING_AbsolutePositioning, nullptr,
                                                           AM_SEEKING_NoPositioning)
                           : E_POINTER;
    return g_hr;
}

namespace {
CSound* g_pSound = nullptr;
}

void SetSound(CSound* pSound) { g_pSound = pSound; }
CSound* GetSound() { return g_pSound; }
