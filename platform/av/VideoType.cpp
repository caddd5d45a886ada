/*
 * Describes a decoded picture as a DirectShow media type and negotiates it with a renderer pin.
 * One bitmap header, frame time and bit rate feed whichever of the two format blocks is asked for,
 * so both offers agree on everything they share. The negotiation builds a fresh type per offer and
 * stops at the first one accepted.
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
    const REFERENCE_TIME frameTime = fpsN > 0 ? 10'000'000LL * fpsD / fpsN : 0;
    // Worked example: 320x240 at 25/1 has a pitch of 960 and an image of 230400 bytes; the frame
    // time is 400000 units of 100 ns, giving 46080000 bits per second. An unknown rate leaves both
    // at 0 and avoids dividing by zero.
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

HRESULT ConnectRgb24(FileSourcePin* out, IPin* in, int width, int height, int fpsN, int fpsD) {
    HRESULT refusal = S_OK;
    for (const GUID* format : {&FORMAT_VideoInfo2, &FORMAT_VideoInfo}) {
        const CMediaType mt = MakeRgb24Type(*format, width, height, fpsN, fpsD);
        const HRESULT r = in->ReceiveConnection(out, &mt);
        if (r == S_OK) {
            out->CompleteConnection(in, mt);
            return S_OK;
        }
        // Only the first failure is kept.
        if (r != VFW_E_TYPE_NOT_ACCEPTED && SUCCEEDED(refusal)) refusal = r;
    }
    return FAILED(refusal) ? refusal : VFW_E_CANNOT_CONNECT;
}

}  // namespace platform::av
