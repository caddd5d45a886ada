/*
 * Builds a DirectShow graph from a source filter to the custom texture renderer, then runs, seeks
 * and polls it. InitDShowTextureRenderer has to succeed first, because it obtains the interfaces
 * the other methods work through; before it, Start throws, SetPosition returns E_POINTER and
 * PollEvents does nothing. Failures of the build and of Start are thrown as CErrorException
 * pointers, while those of single frames reach the log through PollEvents.
 */
#include "media/DShowTextureRenderer.h"

#include <exception>
#include <new>
#include <string>
#include <vector>

#include "core/ComRef.h"
#include "core/LastResult.h"
#include "core/Log.h"

namespace {

// Throws a pointer, so a handler has to catch CErrorException* and not a reference. szFormat must
// hold exactly one conversion, for an unsigned value.
[[noreturn]] void Raise(const char* szFormat, HRESULT hr) {
    throw new CErrorException(FormatString(szFormat, static_cast<unsigned>(hr)));
}

// What the renderer threw on the streaming thread, which could not log it there. The event still owns a
// thrown CErrorException: FreeEventParams deletes it.
void LogRenderFailure(const std::exception_ptr& pThrown) {
    if (!pThrown) return;
    std::string strText;
    // An exception_ptr can be examined only by rethrowing it. The pointer handlers are needed
    // beside the reference one because a thrown pointer does not match a reference to the class.
    try {
        std::rethrow_exception(pThrown);
    } catch (CErrorException* e) {
        strText = e->GetText();
    } catch (const std::exception* e) {
        strText = e->what();
    } catch (const std::exception& e) {
        strText = e.what();
    } catch (...) {
        strText = "unknown error";
    }
    g_Log.Append("Video frame not shown: ").Append(strText).EndLine(g_cEndLine);
}

}  // namespace

CDShowTextureRenderer::CDShowTextureRenderer()
    : m_pGB(nullptr),
      m_pMediaControl(nullptr),
      m_pMediaPosition(nullptr),
      m_pMediaEvent(nullptr),
      m_pRendererFilter(nullptr),
      m_pTextureRenderer(nullptr) {}

// m_pTextureRenderer is left out because it is the same object as m_pRendererFilter, and a second
// release would drop a reference this class does not hold. The texture goes with the filter's last
// reference, so copies of its pointer must not be used after this.
CDShowTextureRenderer::~CDShowTextureRenderer() {
    SafeRelease(m_pRendererFilter);
    SafeRelease(m_pMediaEvent);
    SafeRelease(m_pMediaPosition);
    SafeRelease(m_pMediaControl);
    SafeRelease(m_pGB);
}

void CDShowTextureRenderer::InitDShowTextureRenderer(std::string strDir, std::string strFile) {
    g_Log.StartScope("CDShowTextureRenderer::InitDShowTextureRenderer");
    m_pTextureRenderer = nullptr;
    g_Log.Append("- Loading file: ").Append(strDir).Append("/").Append(strFile).EndLine(g_cEndLine);

    g_hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                            reinterpret_cast<void**>(&m_pGB));
    if (FAILED(g_hr)) throw new CErrorException("InitDShowTextureRenderer::m_pGB.CoCreateInstance() Failed!");

    HRESULT hr = S_OK;
    // nothrow turns lack of memory into a null pointer, so it is reported like the other build
    // failures.
    auto* pRenderer = new (std::nothrow) CTextureRenderer(nullptr, &hr);
    if (!pRenderer) Raise("Could not create texture renderer object! hr=0x%x", E_OUTOFMEMORY);
    if (FAILED(hr)) {
        // No reference has been taken yet, so the object is deleted directly and not released.
        delete pRenderer;
        Raise("Could not create texture renderer object! hr=0x%x", hr);
    }
    // One object under two types: the base interface for the graph's calls, the class itself for
    // its texture and its pending errors.
    m_pTextureRenderer = pRenderer;
    m_pRendererFilter = pRenderer;
    m_pRendererFilter->AddRef();   // a new filter holds none

    g_hr = m_pGB->AddFilter(m_pRendererFilter, u"TEXTURERENDERER");
    if (FAILED(g_hr)) Raise("Could not add renderer filter to graph! hr=0x%x", g_hr);

    const std::string strPath = strDir + "/" + strFile;
    // A length of -1 makes the count include the terminator, so "clip.avi" gives 9. A failed count
    // of 0 still leaves a buffer of one null character.
    const int nChars = MultiByteToWideChar(CP_ACP, 0, strPath.c_str(), -1, nullptr, 0);
    std::vector<WCHAR> wPath(nChars > 0 ? nChars : 1, u'\0');
    MultiByteToWideChar(CP_ACP, 0, strPath.c_str(), -1, wPath.data(), static_cast<int>(wPath.size()));

    // The source and the pins are the build's only: released however it ends.
    CComRef<IBaseFilter> source;
    g_hr = m_pGB->AddSourceFilter(wPath.data(), u"SOURCE", source.Out());
    if (g_hr == VFW_E_NOT_FOUND) throw new CErrorException("Could not add source filter to graph! (hr==VFW_E_NOT_FOUND)");
    if (FAILED(g_hr)) Raise("Could not add source filter to graph! hr=0x%x", g_hr);

    CComRef<IPin> outputPin;
    g_hr = source->FindPin(u"Output", outputPin.Out());
    if (FAILED(g_hr)) Raise("Could not find output pin! hr=0x%x", g_hr);
    {
        CComRef<IPin> inputPin;
        g_hr = m_pRendererFilter->FindPin(u"In", inputPin.Out());
        if (FAILED(g_hr)) Raise("Could not find input pin! hr=0x%x", g_hr);
        // Connecting settles the media type, and that is when the renderer's SetMediaType creates
        // the texture. CTvCube::LoadVideo copies the texture pointer straight after this method,
        // so the connection has to be made in here.
        g_hr = m_pGB->Connect(outputPin.Get(), inputPin.Get());
        if (FAILED(g_hr)) Raise("Could not connect pins! hr=0x%x", g_hr);
    }

    // A graph that cannot be run, positioned or asked for its end would be a frozen picture: a failed build.
    g_hr = m_pGB->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pMediaControl));
    // On a throw from here on, the interfaces already obtained stay in the members, where the
    // destructor releases them.
    if (FAILED(g_hr)) Raise("Could not get the media control of the graph! hr=0x%x", g_hr);
    g_hr = m_pGB->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&m_pMediaPosition));
    if (FAILED(g_hr)) Raise("Could not get the media position of the graph! hr=0x%x", g_hr);
    g_hr = m_pGB->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&m_pMediaEvent));
    if (FAILED(g_hr)) Raise("Could not get the media events of the graph! hr=0x%x", g_hr);
    g_Log.EndScope();
}

void CDShowTextureRenderer::Start() {
    g_Log.StartScope("CDShowTextureRenderer::Start");
    g_Log.Append("- Starting the DirectShow graph!").EndLine(g_cEndLine);
    // Without a graph there is nothing to run: reported like a graph that would not run.
    g_hr = m_pMediaControl ? m_pMediaControl->Run() : E_POINTER;
    // FAILED lets S_FALSE pass, which Run returns while the graph is still on its way to the
    // running state.
    if (FAILED(g_hr)) Raise("Could not run the DirectShow graph! hr=0x%x", g_hr);
    g_Log.EndScope();
}

// Handles at most one event a call, so it has to be called regularly, as CTvCube::Draw does each
// frame; further events stay queued for later calls.
void CDShowTextureRenderer::PollEvents() {
    if (m_pTextureRenderer) m_pTextureRenderer->LogRenderErrors();
    if (!m_pMediaEvent) return;
    long lEventCode = 0;
    LONG_PTR lParam1 = 0, lParam2 = 0;
    // The timeout of 0 keeps the frame from waiting. An empty queue is a failure too, and then
    // there are no parameters to free.
    if (FAILED(m_pMediaEvent->GetEvent(&lEventCode, &lParam1, &lParam2, 0))) return;
    // The graph stays in the running state at the end of the stream, so the seek alone makes it
    // play again.
    if (lEventCode == EC_COMPLETE && m_pMediaPosition) m_pMediaPosition->put_CurrentPosition(0.0);
    // Has to come before FreeEventParams, which deletes the exception this reads.
    if (lEventCode == EC_ERROR_STILLPLAYING) LogRenderFailure(platform::av::EventException(lEventCode, lParam2));
    m_pMediaEvent->FreeEventParams(lEventCode, lParam1, lParam2);
}

// dTime is in seconds. Unlike Start, a failure is returned and kept in g_hr, not thrown.
HRESULT CDShowTextureRenderer::SetPosition(double dTime) {
    g_hr = m_pMediaPosition ? m_pMediaPosition->put_CurrentPosition(dTime) : E_POINTER;
    return g_hr;
}
