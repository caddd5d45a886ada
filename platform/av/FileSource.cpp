/*
 * Sets up the source filter around its URI; the pin is handed the unfinished filter and only
 * stores the pointer.
 */
#include "platform/av/FileSource.h"

#include <utility>

namespace platform::av {
namespace {

constexpr CLSID kClsidFileSource = {0xe436ebb5, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};

}  // namespace

FileSourceFilter::FileSourceFilter(std::string uri)
    : CBaseFilter(nullptr, nullptr, kClsidFileSource, nullptr), m_pin(this), m_uri(std::move(uri)) {}

}  // namespace platform::av
