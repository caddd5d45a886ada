// The files a graph opens: the URI GStreamer reads them by, checked first so that a missing or unreadable
// file fails with the Win32 error opening it would give.
#pragma once
#include <string>

#include "platform/win/Windows.h"

namespace platform::av {

// The file's URI, or ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND or ERROR_ACCESS_DENIED as an HRESULT.
HRESULT FileUri(LPCWSTR file, std::string& uri);

}  // namespace platform::av
