// The media types the video graph offers a renderer: 24-bit RGB, bottom-up, rows padded to 4 bytes, with a
// VIDEOINFOHEADER or VIDEOINFOHEADER2 format block filled from the decoded size and frame rate.
#pragma once
#include "platform/av/BaseClasses.h"
#include "platform/av/FileSource.h"

namespace platform::av {

// Bytes per row of a 24-bit frame `width` pixels wide.
constexpr int Rgb24Pitch(int width) { return (width * 3 + 3) & ~3; }

// `formatType` is FORMAT_VideoInfo or FORMAT_VideoInfo2; a frame rate of 0/x leaves the frame time 0.
CMediaType MakeRgb24Type(const GUID& formatType, int width, int height, int fpsN, int fpsD);

// Offers the renderer's pin `in` that type with each format block, in the order a decoder offers them
// (VIDEOINFOHEADER2 first), and completes the connection on `out` with the first it takes. S_OK, else the
// renderer's first refusal other than VFW_E_TYPE_NOT_ACCEPTED, else VFW_E_CANNOT_CONNECT.
HRESULT ConnectRgb24(FileSourcePin* out, IPin* in, int width, int height, int fpsN, int fpsD);

}  // namespace platform::av
