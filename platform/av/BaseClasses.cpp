// The filter kit: media types, shared reference counts, pins and the renderer base.
#include "platform/av/BaseClasses.h"

#include <cstdlib>
#include <cstring>
#include <algorithm>

using platform::win::AnswerQueryInterface;

// ---- CMediaType

CMediaType::CMediaType() : AM_MEDIA_TYPE{} { bFixedSizeSamples = TRUE; lSampleSize = 1; }

CMediaType::CMediaType(const GUID* majorType) : CMediaType() { majortype = *majorType; }

CMediaType::CMediaType(const AM_MEDIA_TYPE& type) : AM_MEDIA_TYPE{} { CopyFrom(type); }

CMediaType::CMediaType(const CMediaType& type) : AM_MEDIA_TYPE{} { CopyFrom(type); }

// Self-assignment is skipped because the old block is freed before the new one is read.
CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& type) {
    if (&type != this) {
        ResetFormatBuffer();
        if (pUnk) pUnk->Release();
        pUnk = nullptr;
        CopyFrom(type);
    }
    return *this;
}

// The cast picks the other overload; without it this operator would call itself without end.
CMediaType& CMediaType::operator=(const CMediaType& type) {
    return *this = static_cast<const AM_MEDIA_TYPE&>(type);
}

CMediaType::~CMediaType() {
    ResetFormatBuffer();
    if (pUnk) pUnk->Release();
}

// The plain assignment also copies the source's pointers, so the block pointer is cleared before
// SetFormat, which would otherwise free the source's block. pUnk is shared and gets a reference of
// its own. Whatever this object held must be released beforehand, as it is overwritten here.
void CMediaType::CopyFrom(const AM_MEDIA_TYPE& type) {
    static_cast<AM_MEDIA_TYPE&>(*this) = type;
    pbFormat = nullptr;
    cbFormat = 0;
    if (pUnk) pUnk->AddRef();
    if (type.cbFormat && type.pbFormat) SetFormat(type.pbFormat, type.cbFormat);
}

// False means the allocation failed, and the old block is gone by then. A length of zero succeeds
// and leaves no block. `format` must not point into the block held, which is freed before the
// copy.
bool CMediaType::SetFormat(const BYTE* format, ULONG length) {
    BYTE* block = AllocFormatBuffer(length);
    if (!block && length) return false;
    if (length) std::memcpy(block, format, length);
    return true;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
    ResetFormatBuffer();
    if (!length) return nullptr;
    pbFormat = static_cast<BYTE*>(std::calloc(length, 1));
    if (pbFormat) cbFormat = length;
    return pbFormat;
}

void CMediaType::ResetFormatBuffer() {
    std::free(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

// ---- CUnknown

CUnknown::CUnknown(const char*, LPUNKNOWN) {}

// The count is kept in a local because the member is gone once the object is deleted.
ULONG CUnknown::NonDelegatingRelease() {
    const ULONG left = --m_cRef;
    if (left == 0) delete this;
    return left;
}

// ---- CBasePin

CBasePin::CBasePin(CBaseFilter* filter, const WCHAR* name, PIN_DIRECTION dir)
    : m_pFilter(filter), m_strName(name ? name : u""), m_dir(dir) {}

CBasePin::~CBasePin() {
    if (m_pConnected) m_pConnected->Release();
}

HRESULT CBasePin::QueryInterface(REFIID iid, void** object) {
    return AnswerQueryInterface(this, iid, object, {{&IID_IPin, static_cast<IPin*>(this)}});
}

// A pin has no count of its own: holding a pin keeps its whole filter alive, and releasing the
// last one deletes the filter.
ULONG CBasePin::AddRef() { return m_pFilter->AddRef(); }
ULONG CBasePin::Release() { return m_pFilter->Release(); }

// The connection is recorded only after both hooks have agreed, so a refusal leaves the pin
// unconnected. CheckMediaType must return exactly S_OK, so S_FALSE refuses, while any success code
// from SetMediaType will do. Both run without m_lock and may therefore call IsConnected or
// CurrentMediaType.
HRESULT CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) {
    if (!connector || !pmt) return E_POINTER;
    if (m_dir != PINDIR_INPUT) return E_UNEXPECTED;
    if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
    const CMediaType type(*pmt);
    if (CheckMediaType(&type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    const HRESULT hr = SetMediaType(&type);
    if (FAILED(hr)) return hr;
    CompleteConnection(connector, type);
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType*) { return S_OK; }

// The new peer is referenced before the old one is released, so connecting to the same peer again
// cannot drop its last reference.
void CBasePin::CompleteConnection(IPin* peer, const CMediaType& type) {
    peer->AddRef();
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_pConnected) m_pConnected->Release();
    m_pConnected = peer;
    m_mt = type;
}

// The peer is released after the lock is let go, since that may delete its filter and run code of
// another class.
HRESULT CBasePin::Disconnect() {
    IPin* peer = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        peer = m_pConnected;
        m_pConnected = nullptr;
        m_mt = CMediaType();
    }
    if (!peer) return S_FALSE;
    peer->Release();
    return S_OK;
}

// The reference is taken under the lock, so a Disconnect on another thread cannot release the peer
// in between. The caller releases it.
HRESULT CBasePin::ConnectedTo(IPin** pin) {
    if (!pin) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_lock);
    *pin = m_pConnected;
    if (!m_pConnected) return VFW_E_NOT_CONNECTED;
    m_pConnected->AddRef();
    return S_OK;
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* info) {
    if (!info) return E_POINTER;
    info->pFilter = m_pFilter;
    m_pFilter->AddRef();
    info->dir = m_dir;
    // A longer name is cut to 127 units, which leaves room for the terminator in the 128 of
    // achName.
    const std::size_t n = std::min<std::size_t>(m_strName.size(), 127);
    std::copy_n(m_strName.c_str(), n, info->achName);
    info->achName[n] = u'\0';
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* dir) {
    if (!dir) return E_POINTER;
    *dir = m_dir;
    return S_OK;
}

bool CBasePin::IsConnected() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pConnected != nullptr;
}

CMediaType CBasePin::CurrentMediaType() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_mt;
}

// ---- CBaseFilter

CBaseFilter::CBaseFilter(const char* name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr)
    : CUnknown(name, outer), m_clsid(clsid) {
    // The object is built all the same; the code in `phr` is how the creator learns that
    // aggregation was refused.
    if (outer && phr) *phr = CLASS_E_NOAGGREGATION;
}

HRESULT CBaseFilter::QueryInterface(REFIID iid, void** object) {
    return AnswerQueryInterface(this, iid, object, {{&IID_IBaseFilter, static_cast<IBaseFilter*>(this)}});
}

HRESULT CBaseFilter::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = m_clsid;
    return S_OK;
}

// Compares the whole name, case included. The pin found carries a reference that the caller
// releases.
HRESULT CBaseFilter::FindPin(LPCWSTR id, IPin** pin) {
    if (!id || !pin) return E_POINTER;
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* p = GetPin(i);
        if (p && p->Name() == id) {
            p->AddRef();
            *pin = p;
            return S_OK;
        }
    }
    *pin = nullptr;
    return VFW_E_NOT_FOUND;
}

// ---- CRendererInputPin

CRendererInputPin::CRendererInputPin(CBaseRenderer* renderer, HRESULT*, const WCHAR* name)
    : CBasePin(renderer, name, PINDIR_INPUT), m_pRenderer(renderer) {}

// The two interfaces sit at different addresses within the pin, so each IID is paired with its own
// cast.
HRESULT CRendererInputPin::QueryInterface(REFIID iid, void** object) {
    return AnswerQueryInterface(this, iid, object, {{&IID_IPin, static_cast<IPin*>(this)},
                                                    {&IID_IMemInputPin, static_cast<IMemInputPin*>(this)}});
}

HRESULT CRendererInputPin::CheckMediaType(const CMediaType* pmt) { return m_pRenderer->CheckMediaType(pmt); }

HRESULT CRendererInputPin::SetMediaType(const CMediaType* pmt) { return m_pRenderer->SetMediaType(pmt); }

HRESULT CRendererInputPin::Receive(IMediaSample* sample) { return m_pRenderer->Receive(sample); }

// ---- CBaseRenderer

CBaseRenderer::CBaseRenderer(REFCLSID renderClass, const char* name, LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter(name, outer, renderClass, phr), m_InputPin(this, phr, u"In") {}

// The pin is lent without a reference.
CBasePin* CBaseRenderer::GetPin(int n) { return n == 0 ? &m_InputPin : nullptr; }

HRESULT CBaseRenderer::SetMediaType(const CMediaType*) { return S_OK; }

// The connection check takes and drops the pin's lock, so DoRenderSample runs without it.
HRESULT CBaseRenderer::Receive(IMediaSample* sample) {
    if (!m_InputPin.IsConnected()) return VFW_E_NOT_CONNECTED;
    return DoRenderSample(sample);
}

// ---- CBaseVideoRenderer

CBaseVideoRenderer::CBaseVideoRenderer(REFCLSID renderClass, const char* name, LPUNKNOWN outer, HRESULT* phr)
    : CBaseRenderer(renderClass, name, outer, phr) {}
