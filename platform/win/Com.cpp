#include "platform/win/Com.h"

#include "platform/av/DShow.h"
#include "platform/av/FilterGraph.h"

#ifndef __EMSCRIPTEN__
#include <gst/gst.h>
#endif

#include "platform/dom/DomDocument.h"

#include <span>

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace platform::win {
namespace {

// Every class CoCreateInstance can make; each platform area adds its own.
constexpr ComClass kClasses[] = {
    {nullptr, nullptr},
    {&CLSID_DOMDocument30, platform::dom::CreateDomDocument},
    {&CLSID_FilterGraph, platform::av::CreateFilterGraph},
};

}  // namespace
}  // namespace platform::win

HRESULT CoInitialize(LPVOID) {
#ifdef __EMSCRIPTEN__
    return S_OK;   // the browser's graphs need no media library
#else
    // GStreamer stands behind the media graphs; initialising it twice is harmless.
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        if (error) g_error_free(error);
        return E_FAIL;
    }
    // MP3 through libmpg123 rather than libav: the same samples, without mapping all of libavcodec
    // (about 40 MB resident).
    if (GstPluginFeature* pDecoder = gst_registry_lookup_feature(gst_registry_get(), "mpg123audiodec")) {
        gst_plugin_feature_set_rank(pDecoder, GST_RANK_PRIMARY + 1);
        gst_object_unref(pDecoder);
    }
    return S_OK;
#endif
}

void CoUninitialize() {}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN, DWORD, REFIID iid, LPVOID* object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    for (const platform::win::ComClass& c : platform::win::kClasses)
        if (c.clsid && *c.clsid == clsid) return c.create(iid, object);
    return REGDB_E_CLASSNOTREG;
}
