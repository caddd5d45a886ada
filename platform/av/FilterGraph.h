// The filter graph manager on GStreamer, made through CoCreateInstance(CLSID_FilterGraph, ...).
#pragma once
#include "platform/win/Com.h"

namespace platform::av {

// Makes a new graph and hands out its interface `iid`. Fails with CO_E_NOTINITIALIZED before CoInitialize.
HRESULT CreateFilterGraph(REFIID iid, void** object);

// GStreamer pipelines built by graphs and not yet disposed of. Releasing a graph must bring it back down, or
// every rebuild keeps a pipeline, its elements and their buffers.
int LivePipelines();

}  // namespace platform::av
