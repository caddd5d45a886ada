// The picture of a dialog's bitmap control as a GL texture of the dialogs' own context: decoded from the
// bitmap resource of that number on first use, or a stand-in banner while the program carries none. The
// texture goes with the context.
#pragma once

namespace platform::win {

class BannerTexture {
public:
    // The GL texture for bitmap `number`, with its size in pixels; the dialogs' context must be current.
    unsigned Get(int number, int& width, int& height);

private:
    unsigned m_texture = 0;
    int m_iNumber = 0, m_iWidth = 0, m_iHeight = 0;
};

}  // namespace platform::win
