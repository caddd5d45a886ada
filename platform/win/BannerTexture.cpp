#include "platform/win/BannerTexture.h"

#include <epoxy/gl.h>

#include <cstddef>

#include "platform/res/Resource.h"
#include "platform/win/Bitmap.h"

namespace platform::win {
namespace {

// A dark gradient with light bands.
Picture StandInBanner() {
    Picture p;
    p.width = 350;
    p.height = 112;
    p.rgba.resize(static_cast<std::size_t>(p.width) * p.height * 4);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            unsigned char* px = &p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4];
            // Bands are 14 pixels wide and repeat every 70: row 0 has x 0 to 13 and 70 to 83, and
            // each row down shifts them two pixels left.
            const bool band = ((x + 2 * y) / 14) % 5 == 0;
            px[0] = static_cast<unsigned char>(20 + x * 60 / p.width + (band ? 40 : 0));
            px[1] = static_cast<unsigned char>(24 + y * 40 / p.height + (band ? 50 : 0));
            px[2] = static_cast<unsigned char>(70 + x * 120 / p.width);
            px[3] = 255;
        }
    return p;
}

}  // namespace

unsigned BannerTexture::Get(int number, int& width, int& height) {
    if (!m_texture || m_iNumber != number) {
        Picture p;
        if (auto bytes = platform::res::Find("BITMAP", number)) p = DecodeBitmap(bytes->data(), bytes->size());
        if (p.rgba.empty()) p = StandInBanner();
        // The texture name is reused, so another number replaces the picture behind the name
        // returned earlier.
        if (!m_texture) glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        // Only level 0 is uploaded; the default mipmap filter would leave the texture incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, p.width, p.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
        m_iNumber = number;
        m_iWidth = p.width;
        m_iHeight = p.height;
    }
    width = m_iWidth;
    height = m_iHeight;
    return m_texture;
}

}  // namespace platform::win
