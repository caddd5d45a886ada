// CTextureImage: the quad on exactly its pixels whatever the projection and world, colour packing by
// truncation to the low 8 bits, rebuilding only on change, the picture table and file pictures, and what
// a draw leaves behind on the device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "DrawingTestSupport.h"
#include "render/TextureImage.h"
#include "render/WhiteArea.h"
#include "tests/support/Fixtures.h"

namespace {

constexpr D3DCOLOR kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000;

class TextureImageTest : public drawtest::DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        m_bOwnPicture = fixtures::Embed("RCDATA", 138, fixtures::SolidBmp(8, 6, 0xFF3366CC)) || s_bOwnPicture;
        s_bOwnPicture = m_bOwnPicture;
    }
    static inline bool s_bOwnPicture = false;   // the fixture, not the production's picture, is resource 138
    bool m_bOwnPicture = false;

    void Frame(CTextureImage& image) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
        dev->BeginScene();
        static_cast<CSchedulerObject&>(image).Update(0.0f);
        dev->EndScene();
    }

    std::vector<ImageVertex> Quad(CTextureImage& image) {
        void* data = nullptr;
        image.m_pVertexBuffer->Lock(0, 0, &data, 0);
        std::vector<ImageVertex> quad(static_cast<ImageVertex*>(data), static_cast<ImageVertex*>(data) + 4);
        image.m_pVertexBuffer->Unlock();
        return quad;
    }

    void ZeroQuad(CTextureImage& image) {
        void* data = nullptr;
        image.m_pVertexBuffer->Lock(0, 0, &data, 0);
        std::memset(data, 0, 4 * sizeof(ImageVertex));
        image.m_pVertexBuffer->Unlock();
    }

    // Every pixel inside [x0, x1) × [y0, y1) is `inside`, every other one black.
    ::testing::AssertionResult Covers(const host::gfx::Image& f, UINT x0, UINT y0, UINT x1, UINT y1, D3DCOLOR inside) {
        for (UINT y = 0; y < f.height; ++y)
            for (UINT x = 0; x < f.width; ++x) {
                const D3DCOLOR expected = x >= x0 && x < x1 && y >= y0 && y < y1 ? inside : kBlack;
                if (f.At(x, y) != expected)
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex << f.At(x, y);
            }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(TextureImageTest, ConstructionLogsAndDeclaresItsStates) {
    CTextureImage image;
    EXPECT_TRUE(Logged("Start: CTextureImage::CTextureImage"));
    EXPECT_TRUE(Logged("- Createing camera"));
    EXPECT_TRUE(Logged("- Creating vertex buffer"));
    ASSERT_TRUE(image.m_pVertexBuffer);
    D3DVERTEXBUFFER_DESC d{};
    image.m_pVertexBuffer->GetDesc(&d);
    EXPECT_EQ(d.Size, 96u);
    EXPECT_EQ(d.FVF, 0x142u);
    EXPECT_EQ(d.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(image.m_vColor.x, 255.0f);
    EXPECT_EQ(image.m_TexCoords[2].u, 1.0f);
    EXPECT_EQ(image.m_TexCoords[2].v, 1.0f);
}

TEST_F(TextureImageTest, AnImageCoversExactlyItsPixelsWhateverTheProjectionAndWorld) {
    struct Case {
        float fov, aspect, zn, zf;
        float worldX, worldScale;
    } cases[] = {
        {D3DX_PI / 4, 128.0f / 96.0f, 1.0f, 10000.0f, 0, 1},
        {D3DX_PI / 3, 2.0f, 0.1f, 100.0f, 0, 1},
        {D3DX_PI / 8, 0.5f, 0.01f, 5000.0f, 0, 1},
        {D3DX_PI / 4, 128.0f / 96.0f, 1.0f, 10000.0f, 30.0f, 2.0f},
    };
    for (const Case& c : cases) {
        CTextureImage image;
        D3DXMATRIX projection, world, scale, move;
        D3DXMatrixPerspectiveFovLH(&projection, c.fov, c.aspect, c.zn, c.zf);
        D3DXMatrixScaling(&scale, c.worldScale, c.worldScale, c.worldScale);
        D3DXMatrixTranslation(&move, c.worldX, 0, 0);
        D3DXMatrixMultiply(&world, &scale, &move);
        dev->SetTransform(D3DTS_PROJECTION, &projection);
        dev->SetTransform(D3DTS_WORLD, &world);
        image.m_vPosition = D3DXVECTOR3(10, 20, 0);
        image.m_fWidth = 64;
        image.m_fHeight = 64;
        Frame(image);
        const host::gfx::Image f = BackBuffer();
        if (const char* dir = std::getenv("LUMARIS_PICTURES"); dir && &c == cases)
            host::gfx::SavePng(f, std::string(dir) + "/image_10_20.png");
        EXPECT_TRUE(Covers(f, 10, 20, 74, 84, kWhite)) << c.fov << " " << c.zn << " " << c.worldX;
    }
}

TEST_F(TextureImageTest, ColourComponentsAreTruncatedToTheirLow8Bits) {
    struct Case {
        D3DXVECTOR4 color;
        D3DCOLOR packed;
    } cases[] = {
        {{255, 255, 255, 128}, 0x80FFFFFF},
        {{10.9f, 0, 0, 255}, 0xFF0A0000},
        {{256, 0, 0, 255}, 0xFF000000},
        {{-1, 0, 0, 255}, 0xFFFF0000},
        {{0, 511.5f, 1.99f, -0.5f}, 0x0000FF01},
    };
    CTextureImage image;
    for (const Case& c : cases) {
        image.m_vColor = c.color;
        image.BuildQuad();
        for (const ImageVertex& v : Quad(image)) EXPECT_EQ(v.diffuse, c.packed) << std::hex << c.packed;
    }
}

// A texture of 16 x 16 texels whose levels are red, green, blue, then white, read with a point mip filter:
// the colour drawn tells which level was sampled. A quad showing less than a texel a pixel along both sides
// is magnified (level 0, whatever the minification filters); one texel a pixel or more is not, and keeps
// its levels, as does a sampler whose levels start below level 0. The filters are the image's own again
// after the draw.
TEST_F(TextureImageTest, OnlyAQuadMagnifiedAllOverSkipsTheLevelsAndItsColourSaysSo) {
    struct Case {
        float fWidth, fHeight;
        float fUSpan, fVSpan;
        DWORD dwFirstLevel;   // the sampler's D3DSAMP_MAXMIPLEVEL
        bool bMagnified;
        D3DCOLOR centre;
    } cases[] = {
        {64, 64, 1, 1, 0, true, kRed},              // 0.25 texel a pixel
        {64, 64, 0, 1, 0, true, kRed},              // a stripe: one column of texels down the quad
        {16, 16, 1, 1, 0, false, kRed},             // one texel a pixel: level 0 by the minification side
        {64, 64, 8, 1, 0, false, 0xFF00FF00},       // two texels a pixel across: level 1
        {4, 4, 1, 1, 0, false, 0xFF0000FF},         // four: level 2
        {64, 64, 1, 1, 1, true, 0xFF00FF00},        // magnified, but the levels start at 1: read as minified
    };
    const D3DCOLOR levels[] = {kRed, 0xFF00FF00, 0xFF0000FF, kWhite, kWhite};
    for (const Case& c : cases) {
        CTextureImage image;
        ASSERT_EQ(dev->CreateTexture(16, 16, 5, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &image.m_pTexture, nullptr), D3D_OK);
        for (UINT level = 0; level < 5; ++level) {
            D3DLOCKED_RECT r{};
            ASSERT_EQ(image.m_pTexture->LockRect(level, &r, nullptr, 0), D3D_OK);
            const UINT side = 16u >> level;
            for (UINT y = 0; y < side; ++y)
                for (UINT x = 0; x < side; ++x)
                    *reinterpret_cast<D3DCOLOR*>(static_cast<unsigned char*>(r.pBits) + y * r.Pitch + x * 4) = levels[level];
            image.m_pTexture->UnlockRect(level);
        }
        image.AddSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        image.AddSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        image.AddSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
        image.AddSamplerState(0, D3DSAMP_MAXMIPLEVEL, c.dwFirstLevel);
        image.m_fWidth = c.fWidth;
        image.m_fHeight = c.fHeight;
        image.m_TexCoords[1].u = image.m_TexCoords[2].u = c.fUSpan;
        image.m_TexCoords[2].v = image.m_TexCoords[3].v = c.fVSpan;
        EXPECT_EQ(image.IsMagnified(), c.bMagnified) << c.fWidth << " pixels, " << c.fUSpan << " across";
        Frame(image);
        const D3DCOLOR centre = BackBuffer().At(static_cast<UINT>(c.fWidth / 2), static_cast<UINT>(c.fHeight / 2));
        EXPECT_EQ(centre, c.centre) << c.fWidth << " pixels, " << c.fUSpan << " across: " << std::hex << centre;
        DWORD dwMin = 0, dwMip = 0;
        dev->GetSamplerState(0, D3DSAMP_MINFILTER, &dwMin);
        dev->GetSamplerState(0, D3DSAMP_MIPFILTER, &dwMip);
        EXPECT_EQ(dwMin, static_cast<DWORD>(D3DTEXF_POINT));
        EXPECT_EQ(dwMip, static_cast<DWORD>(D3DTEXF_POINT));
    }
}

// A picture with a pure white middle inside a grey frame, 16 × 16: white over texels 4 to 11.
IDirect3DTexture9* FramedPicture(IDirect3DDevice9* dev) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(dev->CreateTexture(16, 16, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT r{};
    EXPECT_EQ(texture->LockRect(0, &r, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < 16; ++y)
        for (UINT x = 0; x < 16; ++x)
            *reinterpret_cast<D3DCOLOR*>(static_cast<unsigned char*>(r.pBits) + y * r.Pitch + x * 4) =
                x >= 4 && x < 12 && y >= 4 && y < 12 ? kWhite : 0xFF808080 - 0x00040404 * ((x + y) % 8);
    texture->UnlockRect(0);
    return texture;
}

// Multiplied onto the target, a picture's white middle changes nothing, so the pixels that read only white
// texels are left out: the target comes out the same as with the whole quad drawn, and what the image takes
// for white is indeed not drawn. A quad in front of another projection or not multiplying is drawn whole.
TEST_F(TextureImageTest, AMultipliedImageLeavesOutThePixelsOfItsWhiteMiddle) {
    auto frame = [&](const RECT& claimedWhite, D3DBLEND dest) {
        CTextureImage image;
        image.m_pTexture = FramedPicture(dev);
        image.m_oWhiteTexels = claimedWhite;
        image.m_vPosition = D3DXVECTOR3(5, 3, 0);
        image.m_fWidth = 100;
        image.m_fHeight = 80;
        image.SetAlphaBlend(D3DBLEND_ZERO, dest);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF6090C0, 1.0f, 0);
        dev->BeginScene();
        static_cast<CSchedulerObject&>(image).Update(0.0f);
        dev->EndScene();
        return BackBuffer();
    };
    IDirect3DTexture9* picture = FramedPicture(dev);
    const RECT found = WhiteTexels(picture);
    picture->Release();
    EXPECT_EQ(found.left, 4);
    EXPECT_EQ(found.top, 4);
    EXPECT_EQ(found.right, 12);
    EXPECT_EQ(found.bottom, 12);
    const auto whole = frame(RECT{}, D3DBLEND_SRCCOLOR);
    const auto skipped = frame(found, D3DBLEND_SRCCOLOR);
    EXPECT_EQ(whole.pixels, skipped.pixels);
    EXPECT_NE(whole.At(55, 43), whole.At(6, 4)) << "the frame darkens, the middle does not";

    // Claimed white all over, the middle keeps the cleared colour where the grey frame would have darkened it:
    // proof that it is left out.
    const auto claimed = frame(RECT{0, 0, 16, 16}, D3DBLEND_SRCCOLOR);
    EXPECT_EQ(claimed.At(55, 43), 0xFF6090C0u);
    EXPECT_EQ(claimed.At(6, 4), whole.At(6, 4)) << "the edge is drawn";
    // Not a multiply by the source: drawn whole whatever the image takes for white.
    const auto inverse = frame(RECT{0, 0, 16, 16}, D3DBLEND_INVSRCCOLOR);
    EXPECT_NE(inverse.At(55, 43), 0xFF6090C0u);
}

// Finding the white middle reads the texels back: a loaded image leaves it until it first multiplies by its
// texture, and an image drawn any other way never looks.
TEST_F(TextureImageTest, AnImageLooksForItsWhiteMiddleOnlyWhenItFirstMultiplies) {
    const std::string dir = ::testing::TempDir() + "white_" + std::to_string(getpid());
    ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
    IDirect3DTexture9* framed = FramedPicture(dev);
    host::gfx::Image picture;
    picture.width = picture.height = 16;
    for (const DWORD texel : drawtest::Texels(framed)) picture.pixels.push_back(texel);
    framed->Release();
    ASSERT_TRUE(host::gfx::SavePng(picture, dir + "/framed.png"));

    auto draw = [&](D3DBLEND dest) {
        auto image = std::make_unique<CTextureImage>();
        image->LoadTexture(dir, "framed.png");
        EXPECT_FALSE(image->m_oWhiteTexels.has_value()) << "not at loading";
        image->m_fWidth = 100;   // magnified, as the white middle is only used then
        image->m_fHeight = 80;
        image->SetAlphaBlend(D3DBLEND_ZERO, dest);
        Frame(*image);
        return image;
    };
    const auto multiplied = draw(D3DBLEND_SRCCOLOR);
    ASSERT_TRUE(multiplied->m_oWhiteTexels.has_value());
    EXPECT_EQ(multiplied->m_oWhiteTexels->left, 4);
    EXPECT_EQ(multiplied->m_oWhiteTexels->top, 4);
    EXPECT_EQ(multiplied->m_oWhiteTexels->right, 12);
    EXPECT_EQ(multiplied->m_oWhiteTexels->bottom, 12);
    EXPECT_FALSE(draw(D3DBLEND_INVSRCCOLOR)->m_oWhiteTexels.has_value());
    std::remove((dir + "/framed.png").c_str());
    rmdir(dir.c_str());
}

TEST(WhiteArea, PixelsThatReadOnlyWhiteTexels) {
    const RECT border = {54, 54, 446, 446};   // a 500 × 500 picture's white middle
    const struct {
        const char* what;
        RECT white;
        UINT uTexels;
        float fX, fPixels;
        LONG first, last;   // last < first: none
    } cases[] = {
        {"500 texels over 800 pixels", border, 500, 0, 800, 88, 709},
        {"500 texels over 600 pixels", border, 500, 0, 600, 66, 531},
        {"moved by 10 pixels", border, 500, 10, 800, 98, 719},
        {"minified", border, 500, 0, 400, 0, -1},
        {"no white", RECT{}, 500, 0, 800, 0, -1},
    };
    for (const auto& c : cases) {
        const RECT r = PixelsReadingOnly(c.white, c.uTexels, c.uTexels, c.fX, c.fX, c.fPixels, c.fPixels);
        if (c.last < c.first) {
            EXPECT_TRUE(r.right <= r.left) << c.what;
            continue;
        }
        EXPECT_EQ(r.left, c.first) << c.what;
        EXPECT_EQ(r.right, c.last + 1) << c.what;
        EXPECT_EQ(r.top, c.first) << c.what;
        // Both texels of the first and last pixels' reads are white; one pixel further out they need not be.
        for (LONG p : {c.first, c.last}) {
            const double texel = (p - c.fX + 0.5) * c.uTexels / c.fPixels - 0.5;
            EXPECT_GE(std::floor(texel), c.white.left) << c.what << ", pixel " << p;
            EXPECT_LT(std::floor(texel) + 1, c.white.right) << c.what << ", pixel " << p;
        }
    }
}

TEST_F(TextureImageTest, OnlyAChangedParameterRebuildsTheQuad) {
    CTextureImage image;
    image.m_vPosition = D3DXVECTOR3(10, 20, 0);
    image.m_fWidth = image.m_fHeight = 16;
    Frame(image);
    ASSERT_TRUE(Covers(BackBuffer(), 10, 20, 26, 36, kWhite));

    // Nothing changed: the buffer is not written again, so what was put into it is what is drawn.
    ZeroQuad(image);
    Frame(image);
    EXPECT_TRUE(Covers(BackBuffer(), 0, 0, 0, 0, kBlack));
    EXPECT_FALSE(image.HasChanged());

    // A new projection alone does not rebuild either.
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 3, 1.0f, 0.5f, 50.0f);
    dev->SetTransform(D3DTS_PROJECTION, &projection);
    Frame(image);
    EXPECT_TRUE(Covers(BackBuffer(), 0, 0, 0, 0, kBlack));

    // A new colour does, with the projection now in force.
    image.m_vColor = D3DXVECTOR4(255, 0, 0, 255);
    Frame(image);
    EXPECT_TRUE(Covers(BackBuffer(), 10, 20, 26, 36, kRed));

    // So does a texture coordinate.
    ZeroQuad(image);
    image.m_TexCoords[1].u = 0.5f;
    Frame(image);
    EXPECT_TRUE(Covers(BackBuffer(), 10, 20, 26, 36, kRed));
}

TEST_F(TextureImageTest, ResourcePictureTakesTheWindowSizeAndNoDisk) {
    CTextureImage image;
    image.LoadTexture("./data", "tovik_load.jpg");
    EXPECT_TRUE(Logged("Start: CTextureImage::LoadTexture"));
    EXPECT_TRUE(Logged("- Resouce image : tovik_load.jpg"));
    EXPECT_FALSE(Logged("- Retriving image info"));
    EXPECT_EQ(image.m_fWidth, 128.0f);
    EXPECT_EQ(image.m_fHeight, 96.0f);
    EXPECT_FALSE(image.HasChanged());   // the built copies were set with the size
    ASSERT_TRUE(image.m_pTexture);
    IDirect3DTexture9* direct = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromResourceA(dev, nullptr, MAKEINTRESOURCE(138), &direct), D3D_OK);
    EXPECT_EQ(drawtest::Texels(image.m_pTexture), drawtest::Texels(direct));
    direct->Release();
}

TEST_F(TextureImageTest, OtherNamesAreFilesWithTheirOwnSize) {
    const std::string dir = ::testing::TempDir() + "images_" + std::to_string(getpid());
    ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
    host::gfx::Image picture;
    picture.width = 5;
    picture.height = 3;
    picture.pixels.assign(15, kRed);
    ASSERT_TRUE(host::gfx::SavePng(picture, dir + "/pic.png"));

    CTextureImage image;
    image.LoadTexture(dir, "pic.png");
    EXPECT_TRUE(Logged("- Retriving image info"));
    EXPECT_TRUE(Logged("- Loading texture: " + dir + "/pic.png w: 5 h: 3"));
    EXPECT_EQ(image.m_fWidth, 5.0f);
    EXPECT_EQ(image.m_fHeight, 3.0f);
    ASSERT_TRUE(image.m_pTexture);
    image.m_vPosition = D3DXVECTOR3(100, 50, 0);
    Frame(image);
    EXPECT_TRUE(Covers(BackBuffer(), 100, 50, 105, 53, kRed));

    // A name that differs only in case is another file; a missing file leaves no texture and no size.
    CTextureImage missing;
    missing.LoadTexture(dir, "Pic.png");
    EXPECT_TRUE(Logged("- Loading texture: " + dir + "/Pic.png w: 0 h: 0"));
    EXPECT_EQ(missing.m_pTexture, nullptr);
    std::remove((dir + "/pic.png").c_str());
    rmdir(dir.c_str());
}

TEST_F(TextureImageTest, ADrawPutsBackViewFormatStatesAndEmptiesStageZero) {
    CTextureImage image;
    image.LoadTexture("./data", "tovik_load.jpg");
    image.AddRenderState(D3DRS_ZENABLE, FALSE);
    D3DXMATRIX view;
    const D3DXVECTOR3 eye(1, 2, -30), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    dev->SetTransform(D3DTS_VIEW, &view);
    dev->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    Frame(image);
    D3DXMATRIX after;
    dev->GetTransform(D3DTS_VIEW, &after);
    EXPECT_EQ(std::memcmp(&after, &view, sizeof view), 0);
    DWORD v = 0;
    dev->GetFVF(&v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL));
    dev->GetRenderState(D3DRS_LIGHTING, &v);
    EXPECT_EQ(v, static_cast<DWORD>(TRUE));
    dev->GetRenderState(D3DRS_CULLMODE, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DCULL_CCW));
    dev->GetRenderState(D3DRS_ZENABLE, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DZB_TRUE));
    IDirect3DBaseTexture9* stage0 = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    dev->GetTexture(0, &stage0);
    EXPECT_EQ(stage0, nullptr);
    // The picture was drawn over the whole window.
    if (m_bOwnPicture) {
        EXPECT_EQ(BackBuffer().At(64, 48), 0xFF3366CCu);
    }
}

}  // namespace
