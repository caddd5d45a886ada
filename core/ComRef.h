// The two ways the system holds the platform's reference-counted interfaces: a member pointer dropped
// with SafeRelease, and CComRef, one reference for a scope, released however the scope ends (also when
// a reader or a graph build throws).
#pragma once

template <class T>
void SafeRelease(T*& p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}

template <class I>
class CComRef {
public:
    CComRef() = default;
    CComRef(const CComRef&) = delete;
    CComRef& operator=(const CComRef&) = delete;
    ~CComRef() { SafeRelease(m_p); }
    I* Get() const { return m_p; }
    I** Out() { return &m_p; }   // for a call that hands out a new reference
    I* operator->() const { return m_p; }

private:
    I* m_p = nullptr;
};
