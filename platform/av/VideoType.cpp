/*
 * Builds one bitmap header from the decoded size, derives frame time and bit rate from it and the
 * frame rate, then wraps them in whichever format block the caller named. Any format other than
 * FORMAT_VideoInfo2 gets the plain VIDEOINFOHEADER.
 */
#include "platform/av/VideoType.h"

namespace platform::av {

CMediaType MakeRgb24Type(const GUID& formatType, int width, int height, int fpsN, int fpsD) {
    const LONG pitch = Rgb24Pitch(width);
    BITMAPINFOHEADER bmi{};
    bmi.biSize = sizeof(BITMAPINFOHEADER);
    bmi.biWidth = width;
    bmi.biHeight = height;   // bottom-up rows
    bmi.biPlanes = 1;
    bmi.biBitCount = 24;
    bmi.biCompression = BI_RGB;
    bmi.biSizeImage = static_cast<DWORD>(pitch * height);
    const RECT rect{0, 0, width, height};
    // In units of 100 ns, rounded down: 30000/1001 gives 333666.
    const REFERENCE_TIME frameTime = fpsN > 0 ? 10'000'000LL * fpsD / fpsN : 0;
    // A zero frame time must not reach this division. At 320x240 and 25 fps, 230400 bytes every
    // 400000 units make 46080000 bits per second.
    const DWORD bitRate = frameTime > 0 ? static_cast<DWORD>(8LL * bmi.biSizeImage * 10'000'000LL / frameTime) : 0;

    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_RGB24);
    mt.SetFormatType(&formatType);
    mt.bFixedSizeSamples = TRUE;
    mt.bTemporalCompression = FALSE;
    mt.lSampleSize = bmi.biSizeImage;
    if (formatType == FORMAT_VideoInfo2) {
        VIDEOINFOHEADER2 vih{};
        vih.rcSource = vih.rcTarget = rect;
        vih.dwBitRate = bitRate;
        vih.AvgTimePerFrame = frameTime;
        vih.dwPictAspectRatioX = static_cast<DWORD>(width);
        vih.dwPictAspectRatioY = static_cast<DWORD>(height);
        vih.bmiHeader = bmi;
        mt.SetFormat(reinterpret_cast<const BYTE*>(&vih), sizeof vih);
    } else {
        VIDEOINFOHEADER vih{};
        vih.rcSource = vih.rcTarget = rect;
        vih.dwBitRate = bitRate;
        vih.AvgTimePerFrame = frameTime;
        vih.bmiHeader = bmi;
        mt.SetFormat(reinterpret_cast<const BYTE*>(&vih), sizeof vih);
    }
    return mt;
}

}  // namespace platform::av
