// The filter graph manager on GStreamer, made through CoCreateInstance(CLSID_FilterGraph, ...).
#pragma once
#include "platform/win/Com.h"

namespace platform::av {

// Makes a new graph and hands out its interface `iid`. Fails with CO_E_NOTINITIALIZED before CoInitialize.
HRESULT CreateFilterGraph(REFIID iid, void** object);

}  // namespace platform::av
