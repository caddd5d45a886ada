// A float or vector of the registered script store that its user reads every frame, named by id once: the
// first read from a store binds the handle to that store's slot, and later reads look nothing up. The slot
// follows the store's loads, so the value a reload takes is the next read's; a store registered in place
// of another is bound to afresh. A read of an id the script does not define throws the lookup's error.
#pragma once
#include <cstdint>

#include "core/Registry.h"
#include "script/XmlParser.h"

template <class T>
class CScriptValue {
public:
    explicit CScriptValue(const char* szId) : m_szId(szId) {}

    const T& Get() {
        CXmlParser* pStore = GetScriptStore();
        if (pStore->Serial() != m_uStore) {
            m_pSlot = &pStore->Bind<T>(m_szId);
            m_uStore = pStore->Serial();
        }
        return m_pSlot->Get();
    }

private:
    const char* m_szId;                        // not owned: a literal
    std::uint64_t m_uStore = 0;                // the serial of the store bound to; 0: none yet
    const CScriptSlot<T>* m_pSlot = nullptr;   // that store's
};
