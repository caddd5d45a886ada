// The DOM document class behind CLSID_DOMDocument30, for the COM class table.
#pragma once
#include "platform/dom/MsXml.h"

namespace platform::dom {

// Makes a new, empty document and hands out its interface `iid`.
HRESULT CreateDomDocument(REFIID iid, void** object);

}  // namespace platform::dom
