// What the image-effect tests share: a headless device with a render window of the same size, pictures
// made of flat colours or lines, captures filled through the effects' own capture calls, and colour
// comparisons on red, green and blue (the back buffer carries no alpha).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "core/Log.h"
#include "render/TextureImage.h"
#include "support/ErrorOf.h"
#include "tests/render/DrawingTestSupport.h"

namespace fxtest {

inline int Red(D3DCOLOR c) { return static_cast<int>((c >> 16) & 0xFF); }
inline int Green(D3DCOLOR c) { return static_cast<int>((c >> 8) & 0xFF); }
inline int Blue(D3DCOLOR c) { return static_cast<int>(c & 0xFF); }
inline D3DCOLOR Rgb(int r, int g, int b) {
    return 0xFF000000u | (static_cast<D3DCOLOR>(r) << 16) | (static_cast<D3DCOLOR>(g) << 8) | static_cast<D3DCOLOR>(b);
}
inline D3DCOLOR Grey(int v) { return Rgb(v, v, v); }

// Red, green and blue each within ±tolerance.
inline ::testing::AssertionResult NearRgb(D3DCOLOR actual, D3DCOLOR expected, int tolerance = 2) {
    if (std::abs(Red(actual) - Red(expected)) <= tolerance && std::abs(Green(actual) - Green(expected)) <= tolerance &&
        std::abs(Blue(actual) - Blue(expected)) <= tolerance)
        return ::testing::AssertionSuccess();
    char text[96];
    std::snprintf(text, sizeof text, "got (%d, %d, %d), expected (%d, %d, %d) ±%d", Red(actual), Green(actual), Blue(actual),
                  Red(expected), Green(expected), Blue(expected), tolerance);
    return ::testing::AssertionFailure() << text;
}

class FxTest : public drawtest::DrawingTest {
protected:
    explicit FxTest(int width = 128, int height = 96) : DrawingTest(width, height), m_iWidth(width), m_iHeight(height) {}

    void TearDown() override {
        for (IDirect3DTexture9* t : m_textures) t->Release();
        DrawingTest::TearDown();
    }

    // A managed texture whose texel (x, y) is pixel(x, y); released at the end of the test.
    IDirect3DTexture9* Picture(int w, int h, const std::function<D3DCOLOR(int, int)>& pixel) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(dev->CreateTexture(static_cast<UINT>(w), static_cast<UINT>(h), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                     &texture, nullptr),
                  D3D_OK);
        if (!texture) return nullptr;
        D3DLOCKED_RECT r{};
        EXPECT_EQ(texture->LockRect(0, &r, nullptr, 0), D3D_OK);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                *reinterpret_cast<D3DCOLOR*>(static_cast<unsigned char*>(r.pBits) + y * r.Pitch + x * 4) = pixel(x, y);
        texture->UnlockRect(0);
        m_textures.push_back(texture);
        return texture;
    }
    IDirect3DTexture9* Flat(D3DCOLOR color) {
        return Picture(8, 8, [color](int, int) { return color; });
    }

    // Fills the current target with `color` and, when rectWidth > 0, an opaque rectangle of `rectColor`.
    void Paint(D3DCOLOR color, D3DCOLOR rectColor = 0, float x = 0, float y = 0, float rectWidth = 0, float rectHeight = 0) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0);
        if (rectWidth <= 0) return;
        CTextureImage rect;
        rect.m_vPosition = D3DXVECTOR3(x, y, 0);
        rect.m_fWidth = rectWidth;
        rect.m_fHeight = rectHeight;
        rect.m_vColor = D3DXVECTOR4(static_cast<float>(Red(rectColor)), static_cast<float>(Green(rectColor)),
                                    static_cast<float>(Blue(rectColor)), 255.0f);
        rect.CTextureImage::Update(0.0f);
    }

    int m_iWidth, m_iHeight;

private:
    std::vector<IDirect3DTexture9*> m_textures;
};

// The blur kernel: the weight of the tap at `offset` steps (−6 to 6); the 13 weights sum to 0.998975.
inline float KernelWeight(int offset) {
    static const float kWeights[7] = {0.199471f, 0.176033f, 0.120985f, 0.064759f, 0.026995f, 0.008764f, 0.002216f};
    const int a = std::abs(offset);
    return a <= 6 ? kWeights[a] : 0.0f;
}

}  // namespace fxtest
