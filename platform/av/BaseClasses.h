// The filter kit a video renderer is written on: media types, reference counting, pins and the renderer base.
// A renderer subclass overrides CheckMediaType, SetMediaType and DoRenderSample; the kit supplies its input
// pin "In", and the graph calls Receive on the streaming thread at each frame's presentation time.
// As in the original kit, a new filter holds no reference: its first holder's AddRef takes the first one.
#pragma once
#include <atomic>
#include <mutex>
#include <string>

#include "platform/av/DShow.h"

// An AM_MEDIA_TYPE that owns a copy of its format block.
class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const GUID* majorType);
    CMediaType(const AM_MEDIA_TYPE& type);   // deep copy
    CMediaType(const CMediaType& type);
    CMediaType& operator=(const AM_MEDIA_TYPE& type);
    CMediaType& operator=(const CMediaType& type);
    ~CMediaType();

    const GUID* Type() const { return &majortype; }
    void SetType(const GUID* type) { majortype = *type; }
    const GUID* Subtype() const { return &subtype; }
    void SetSubtype(const GUID* type) { subtype = *type; }
    const GUID* FormatType() const { return &formattype; }
    void SetFormatType(const GUID* type) { formattype = *type; }
    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    bool SetFormat(const BYTE* format, ULONG length);   // copies the block
    BYTE* AllocFormatBuffer(ULONG length);              // zeroed, replaces any block held
    void ResetFormatBuffer();

private:
    void CopyFrom(const AM_MEDIA_TYPE& type);
};

// The reference count shared by a filter and its pins. Aggregation is not supported.
class CUnknown {
public:
    CUnknown(const char* name, LPUNKNOWN outer);
    virtual ~CUnknown() = default;
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;

protected:
    ULONG NonDelegatingAddRef() { return ++m_cRef; }
    ULONG NonDelegatingRelease();   // deletes the object at zero

private:
    std::atomic<ULONG> m_cRef{0};
};

class CBaseFilter;

// A named pin of a filter; its references are the filter's.
class CBasePin : public IPin {
public:
    CBasePin(CBaseFilter* filter, const WCHAR* name, PIN_DIRECTION dir);
    virtual ~CBasePin();
    CBasePin(const CBasePin&) = delete;
    CBasePin& operator=(const CBasePin&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pin) override;
    HRESULT QueryPinInfo(PIN_INFO* info) override;
    HRESULT QueryDirection(PIN_DIRECTION* dir) override;

    // S_OK when the pin takes this type; anything else refuses it.
    virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
    virtual HRESULT SetMediaType(const CMediaType* pmt);

    // The output side of a connection the graph made: remembers the peer and the agreed type.
    void CompleteConnection(IPin* peer, const CMediaType& type);

    const std::u16string& Name() const { return m_strName; }
    CBaseFilter* Filter() const { return m_pFilter; }
    bool IsConnected() const;
    CMediaType CurrentMediaType() const;

protected:
    CBaseFilter* m_pFilter;
    std::u16string m_strName;
    PIN_DIRECTION m_dir;
    mutable std::mutex m_lock;    // guards the connection: the graph and the owner may ask at once
    IPin* m_pConnected = nullptr; // holds a reference
    CMediaType m_mt;
};

class CBaseFilter : public CUnknown, public IBaseFilter {
public:
    CBaseFilter(const char* name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return NonDelegatingAddRef(); }
    ULONG Release() override { return NonDelegatingRelease(); }
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT FindPin(LPCWSTR id, IPin** pin) override;

    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;

private:
    CLSID m_clsid;
};

class CBaseRenderer;

// The renderer's input pin "In": negotiates through the renderer and hands it the samples.
class CRendererInputPin : public CBasePin, public IMemInputPin {
public:
    CRendererInputPin(CBaseRenderer* renderer, HRESULT* phr, const WCHAR* name);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return CBasePin::AddRef(); }
    ULONG Release() override { return CBasePin::Release(); }
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT Receive(IMediaSample* sample) override;

private:
    CBaseRenderer* m_pRenderer;
};

class CBaseRenderer : public CBaseFilter {
public:
    CBaseRenderer(REFCLSID renderClass, const char* name, LPUNKNOWN outer, HRESULT* phr);
    ~CBaseRenderer() override = default;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
    virtual HRESULT SetMediaType(const CMediaType* pmt);
    virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
    // One sample, on the streaming thread at its presentation time; renders it.
    virtual HRESULT Receive(IMediaSample* sample);

protected:
    CRendererInputPin m_InputPin;
};

class CBaseVideoRenderer : public CBaseRenderer {
public:
    CBaseVideoRenderer(REFCLSID renderClass, const char* name, LPUNKNOWN outer, HRESULT* phr);
};
