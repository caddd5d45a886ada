// COM as the system uses it: GUIDs, reference-counted interfaces and in-process object creation.
// Classes are made by factories that the platform areas (dom, av) add to one table in Com.cpp.
#pragma once
#include <atomic>
#include <initializer_list>

#include "platform/win/Windows.h"

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
    friend bool operator==(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC = 0x3;
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);

extern const IID IID_IUnknown;

// The base of every interface: reference counted, released by its owner.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

// A thread-safe reference count for implementations: starts at 1, deletes the object at 0.
class RefCounted {
public:
    ULONG AddRefImpl() { return ++m_count; }
    template <class Self>
    ULONG ReleaseImpl(Self* self) {
        const ULONG left = --m_count;
        if (left == 0) delete self;
        return left;
    }

private:
    std::atomic<ULONG> m_count{1};
};

namespace platform::win {

// One interface an object hands out: its id and the object's pointer of that interface type (null: not
// offered, e.g. an element interface on a text node).
struct Offered {
    const IID* iid;
    void* pointer;
};

// QueryInterface from a table. IUnknown is answered with the first entry's pointer, so that every route to
// IUnknown gives the same identity; whatever is handed out carries a reference of `self`.
template <class Self>
HRESULT AnswerQueryInterface(Self* self, REFIID iid, void** object, std::initializer_list<Offered> offered) {
    if (!object) return E_POINTER;
    *object = nullptr;
    for (const Offered& o : offered) {
        if (!o.pointer || !(*o.iid == iid || (iid == IID_IUnknown && &o == offered.begin()))) continue;
        *object = o.pointer;
        self->AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

}  // namespace platform::win

HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object);

namespace platform::win {
// A factory makes a new object and hands out the interface `iid` of it (E_NOINTERFACE if it has none).
using ComFactory = HRESULT (*)(REFIID iid, void** object);
struct ComClass {
    const CLSID* clsid;
    ComFactory create;
};
}  // namespace platform::win
