// Picture and cube-map loading: BMP (24-bit and palette), PNG, JPEG and DDS into textures with their mip
// chains, image information, resources, cube maps sampled the way Direct3D addresses their faces, and the
// textures that loads of the same bytes share, which keep no CPU copy once uploaded.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "GfxTestDevice.h"
#include "platform/gfx/ImageLoader.h"
#include "platform/gfx/Texture.h"
#include "tests/support/Fixtures.h"

using gfxtest::FullScreenQuad;
using gfxtest::Near;
using gfxtest::TestDevice;

namespace {

// All five have alpha 0xFF. Textures without an alpha channel give no dependable top byte, so
// comparisons with these constants first set it with | 0xFF000000, or mask it off on both sides.
constexpr D3DCOLOR kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF,
                   kBlack = 0xFF000000;

// Reads one texel of a 32-bit format, at 4 bytes per texel. A failed lock gives 0. The lock is
// read-only, which the test of the CPU copy further down depends on: a lock that may write would
// make the texture keep its copy.
D3DCOLOR Texel(IDirect3DTexture9* t, UINT level, UINT x, UINT y) {
    D3DLOCKED_RECT r{};
    if (FAILED(t->LockRect(level, &r, nullptr, D3DLOCK_READONLY))) return 0;
    // Rows are stepped by Pitch and not by width times 4, because the driver may pad them. The
    // value is copied out before the unlock, after which the pointer is no longer valid.
    const D3DCOLOR c = *reinterpret_cast<const D3DCOLOR*>(static_cast<const unsigned char*>(r.pBits) + y * r.Pitch + x * 4);
    t->UnlockRect(level);
    return c;
}

// Loads a picture and checks the result code without ending the test, so the caller still has to
// test the pointer before using it. A load that succeeds hands one reference to the caller, who
// must release it; with a failing code expected, the return value should be null.
IDirect3DTexture9* FromMemory(IDirect3DDevice9* dev, const fixtures::Bytes& bytes, HRESULT expected = D3D_OK) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileInMemory(dev, bytes.data(), static_cast<UINT>(bytes.size()), &t), expected);
    return t;
}

// The process id in the name keeps test processes that run at the same time from overwriting each
// other's pictures.
std::string TempPath(const char* name) { return "/tmp/lumaris_img_" + std::to_string(getpid()) + "_" + name; }

TEST(ImageLoader, Bmp24KeepsItsTexelsTopRowFirst) {
    TestDevice t;
    // Six different colours in two different rows show up a flipped picture, a mirrored row and
    // swapped channels alike. BMP files usually store the bottom row first. At width 3 a 24-bit
    // row takes 9 bytes and is padded to 12, so a reader that forgets the padding gets the second
    // row wrong.
    const D3DCOLOR colors[2][3] = {{kRed, kGreen, kBlue}, {kWhite, kBlack, 0xFF123456}};
    IDirect3DTexture9* tex = FromMemory(t.dev, fixtures::Bmp(3, 2, [&](int x, int y) { return colors[y][x]; }));
    ASSERT_TRUE(tex);
    D3DSURFACE_DESC d{};
    tex->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, 3u);
    EXPECT_EQ(d.Height, 2u);
    EXPECT_EQ(d.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(d.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(tex->GetLevelCount(), 2u);   // 3 × 2, then 1 × 1
    for (UINT y = 0; y < 2; ++y)
        for (UINT x = 0; x < 3; ++x) EXPECT_EQ(Texel(tex, 0, x, y) | 0xFF000000, colors[y][x]) << x << "," << y;
    tex->Release();
}

TEST(ImageLoader, PaletteBmpIsExpandedThroughItsPalette) {
    TestDevice t;
    // The picture stores indices, (x + y) % 3, and the texture must hold the colours they stand
    // for. Texel (2, 2) has 4 % 3 = 1 and reads 0x808080; texel (2, 3) has 5 % 3 = 2 and reads
    // 0xFF8000.
    const std::vector<fixtures::Argb> palette = {0x000000, 0x808080, 0xFF8000};
    IDirect3DTexture9* tex =
        FromMemory(t.dev, fixtures::Bmp(4, 4, [](int x, int y) { return static_cast<fixtures::Argb>((x + y) % 3); }, palette));
    ASSERT_TRUE(tex);
    EXPECT_EQ(Texel(tex, 0, 0, 0) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(Texel(tex, 0, 1, 0) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(Texel(tex, 0, 2, 0) & 0xFFFFFF, 0xFF8000u);
    EXPECT_EQ(Texel(tex, 0, 2, 2) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(Texel(tex, 0, 2, 3) & 0xFFFFFF, 0xFF8000u);
    tex->Release();
}

TEST(ImageLoader, MipLevelsAreBoxFiltered) {
    TestDevice t;
    // Columns 0 and 1 are white, 2 and 3 black. Level 1 is 2 × 2, and each of its texels averages
    // four equal ones, so it stays pure white on the left and pure black on the right. Level 2
    // averages two white and two black texels: 510 / 4 = 127.5, which has to round up to 0x80.
    IDirect3DTexture9* tex = FromMemory(t.dev, fixtures::Bmp(4, 4, [](int x, int) { return x < 2 ? kWhite : kBlack; }));
    ASSERT_TRUE(tex);
    ASSERT_EQ(tex->GetLevelCount(), 3u);
    EXPECT_EQ(Texel(tex, 1, 0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(Texel(tex, 1, 1, 1) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(Texel(tex, 2, 0, 0) & 0xFFFFFF, 0x808080u);
    tex->Release();
}

TEST(ImageLoader, PngWithAlphaAndJpegFromFilesWithTheirInfo) {
    TestDevice t;
    const std::string png = TempPath("pic.png"), jpg = TempPath("pic.jpg");
    unsigned char rgba[5 * 3 * 4];
    // The bytes are written in the order R, G, B, A, while a D3DCOLOR reads as ARGB. The same
    // pixel is therefore expected as 0x80204060 below, which fails if red and blue are swapped or
    // the alpha is lost.
    for (int i = 0; i < 15; ++i) rgba[i * 4] = 0x20, rgba[i * 4 + 1] = 0x40, rgba[i * 4 + 2] = 0x60, rgba[i * 4 + 3] = 0x80;
    ASSERT_TRUE(stbi_write_png(png.c_str(), 5, 3, 4, rgba, 5 * 4));
    unsigned char rgb[16 * 8 * 3];
    for (int i = 0; i < 16 * 8; ++i) rgb[i * 3] = 200, rgb[i * 3 + 1] = 100, rgb[i * 3 + 2] = 50;
    ASSERT_TRUE(stbi_write_jpg(jpg.c_str(), 16, 8, 3, rgb, 95));

    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXGetImageInfoFromFileA(png.c_str(), &info), D3D_OK);
    EXPECT_EQ(info.Width, 5u);
    EXPECT_EQ(info.Height, 3u);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
    EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8);
    ASSERT_EQ(D3DXGetImageInfoFromFileA(jpg.c_str(), &info), D3D_OK);
    EXPECT_EQ(info.Width, 16u);
    EXPECT_EQ(info.Height, 8u);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);

    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(t.dev, png.c_str(), &tex), D3D_OK);
    EXPECT_EQ(Texel(tex, 0, 4, 2), 0x80204060u);
    tex->Release();
    ASSERT_EQ(D3DXCreateTextureFromFileA(t.dev, jpg.c_str(), &tex), D3D_OK);
    // JPEG is lossy, so the colour 200, 100, 50 (0xC86432) may come back slightly off and is
    // compared with a tolerance of 4. The PNG above is lossless and is compared exactly.
    EXPECT_TRUE(Near(Texel(tex, 0, 7, 3) | 0xFF000000, 0xFFC86432, 4));
    tex->Release();
    std::remove(png.c_str());
    std::remove(jpg.c_str());
}

TEST(ImageLoader, MissingAndBrokenFilesGiveNoTexture) {
    TestDevice t;
    // The pointer starts as a value that is not null, so the check below proves that a failing
    // load writes null and does not merely leave the variable alone. It must never be
    // dereferenced.
    IDirect3DTexture9* tex = reinterpret_cast<IDirect3DTexture9*>(1);
    EXPECT_EQ(D3DXCreateTextureFromFileA(t.dev, "/nonexistent/pic.png", &tex), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(tex, nullptr);
    D3DXIMAGE_INFO info{};
    EXPECT_TRUE(FAILED(D3DXGetImageInfoFromFileA("/nonexistent/pic.png", &info)));
    // The two letters are the BMP signature, so the data gets as far as being taken for a BMP and
    // has to fail on its missing header. Bad content gives D3DXERR_INVALIDDATA, whereas a file
    // that cannot be found gives D3DERR_NOTAVAILABLE.
    const fixtures::Bytes garbage = {'B', 'M', 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(FromMemory(t.dev, garbage, D3DXERR_INVALIDDATA), nullptr);
    fixtures::Bytes cut = fixtures::DdsDxt1(8, 1, false, [](int, int) { return kRed; });
    // One byte less leaves the last compressed block incomplete. The header is still whole, so
    // only a comparison of the needed size with the actual size can notice it.
    cut.pop_back();
    EXPECT_EQ(FromMemory(t.dev, cut, D3DXERR_INVALIDDATA), nullptr);
}

TEST(ImageLoader, PicturesWiderOrTallerThanTheLargestTextureAreRefused) {
    TestDevice t;
    struct Case {
        const char* name;
        fixtures::Bytes bytes;
        HRESULT expected;
    };
    // Makes an uncompressed DDS of any size: it takes a 1 × 1 header and overwrites the height at
    // byte 12 and the width at byte 16, in the order the format has them. The four bytes per pixel
    // are really appended, so a refusal can only come from the dimensions and not from missing
    // data.
    auto dds = [](std::uint32_t width, std::uint32_t height) {
        fixtures::Bytes b = fixtures::DdsHeader(1, 1, false, false);
        fixtures::Put32(b, 12, height);
        fixtures::Put32(b, 16, width);
        b.resize(b.size() + std::size_t{width} * height * 4, 0x40);
        return b;
    };
    // The limit is 8192 in each direction and is itself allowed: 8192 loads, 8193 does not. Width
    // and height are tried separately, and for both BMP and DDS, so that a check on one side or in
    // one format alone is not enough to pass.
    const Case cases[] = {
        {"BMP 8192 x 1", fixtures::SolidBmp(8192, 1, kBlue), D3D_OK},
        {"BMP 8193 x 1", fixtures::SolidBmp(8193, 1, kBlue), D3DXERR_INVALIDDATA},
        {"BMP 1 x 9000", fixtures::SolidBmp(1, 9000, kBlue), D3DXERR_INVALIDDATA},
        {"DDS 8192 x 1", dds(8192, 1), D3D_OK},
        {"DDS 9000 x 1", dds(9000, 1), D3DXERR_INVALIDDATA},
        {"DDS 1 x 9000", dds(1, 9000), D3DXERR_INVALIDDATA},
    };
    for (const Case& c : cases) {
        IDirect3DTexture9* tex = nullptr;
        EXPECT_EQ(D3DXCreateTextureFromFileInMemory(t.dev, c.bytes.data(), static_cast<UINT>(c.bytes.size()), &tex),
                  c.expected)
            << c.name;
        // Result code and pointer must agree: a texture on success, null on refusal.
        EXPECT_EQ(tex != nullptr, c.expected == D3D_OK) << c.name;
        if (tex) tex->Release();
    }
}

TEST(ImageLoader, PicturesWhoseFileCannotHoldTheirPixelsAreRefused) {
    TestDevice t;
    fixtures::Bytes bmp = fixtures::SolidBmp(64, 64, kBlue);
    // The header is kept whole and still announces 64 × 64 pixels, but about half of their bytes
    // are gone.
    fixtures::Bytes halfBmp(bmp.begin(), bmp.begin() + static_cast<std::ptrdiff_t>(bmp.size() / 2));
    // 19 bytes whose header says: uncompressed true-colour TGA, 4628 x 8192 pixels.
    const fixtures::Bytes tga = {0x00, 0x00, 0x02, 0x00, 0x00, 0x3d, 0x00, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0x14, 0x12, 0x00, 0x20, 0x08, 0x5d, 0xff};
    // 33 bytes: a BMP header cut short, 14 pixels wide and 16777213 rows tall, top row first.
    const fixtures::Bytes tallBmp = {0x42, 0x4d, 0x5e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46,
                                     0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x0e, 0x00, 0x00, 0x00,
                                     0x03, 0x00, 0x00, 0xff, 0x01, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00};
    // The counterpart to the lone header above: a small TGA with all its pixels, 2 × 2 × 3 = 12
    // bytes after the header. It must load, so refusing TGA files altogether would not pass.
    fixtures::Bytes tga2x2 = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
    tga2x2.resize(tga2x2.size() + 12, 0x80);
    struct Case {
        const char* name;
        fixtures::Bytes bytes;
        HRESULT expected;
    };
    const Case cases[] = {
        {"whole BMP", bmp, D3D_OK},
        {"BMP cut in half", halfBmp, D3DXERR_INVALIDDATA},
        {"TGA header alone", tga, D3DXERR_INVALIDDATA},
        {"cut BMP header, top-down and very tall", tallBmp, D3DXERR_INVALIDDATA},
        {"whole 2 x 2 TGA", tga2x2, D3D_OK},
    };
    for (const Case& c : cases) {
        IDirect3DTexture9* tex = nullptr;
        EXPECT_EQ(D3DXCreateTextureFromFileInMemory(t.dev, c.bytes.data(), static_cast<UINT>(c.bytes.size()), &tex),
                  c.expected)
            << c.name;
        if (tex) tex->Release();
    }
}

TEST(ImageLoader, TexturesFromDataAndBitmapResources) {
    TestDevice t;
    // RCDATA holds the whole BMP file, BITMAP the same kind of picture without its 14-byte file
    // header. The loader has to cope with both, and the two colours tell which resource was
    // actually read.
    fixtures::Embed("RCDATA", 9201, fixtures::SolidBmp(2, 2, kBlue));
    fixtures::Bytes file = fixtures::SolidBmp(2, 2, kGreen);
    fixtures::Embed("BITMAP", 9202, fixtures::Bytes(file.begin() + 14, file.end()));   // a DIB: no file header
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromResourceA(t.dev, nullptr, MAKEINTRESOURCE(9201), &tex), D3D_OK);
    EXPECT_EQ(Texel(tex, 0, 1, 1) | 0xFF000000, kBlue);
    tex->Release();
    ASSERT_EQ(D3DXCreateTextureFromResourceA(t.dev, nullptr, MAKEINTRESOURCE(9202), &tex), D3D_OK);
    EXPECT_EQ(Texel(tex, 0, 0, 0) | 0xFF000000, kGreen);
    tex->Release();
    // The id 9203 is not embedded anywhere in these tests and must stay that way. At this point
    // tex still holds the pointer released just above, so the null check proves that the failing
    // call clears it.
    EXPECT_EQ(D3DXCreateTextureFromResourceA(t.dev, nullptr, MAKEINTRESOURCE(9203), &tex), D3DXERR_INVALIDDATA);
    EXPECT_EQ(tex, nullptr);
}

// A full-screen quad whose texture coordinate is one cube direction.
struct CubeVertex {
    // The order of the fields is fixed by the vertex format that SampleCube sets: position,
    // diffuse colour, then three texture coordinates. The size of the struct is also the stride of
    // the draw, so a field added here needs a matching change there.
    float x, y, z;
    D3DCOLOR diffuse;
    float u, v, w;
};

// Returns the colour the cube map has in one direction. All four corners carry the same direction,
// so the whole quad shows one sample and it does not matter which pixel is read. The direction
// need not have unit length, as cube lookup divides by the largest component.
D3DCOLOR SampleCube(TestDevice& t, IDirect3DCubeTexture9* cube, float dx, float dy, float dz) {
    // Texture coordinates have two components unless the format says otherwise; without
    // TEXCOORDSIZE3 the third would be dropped and the stride would not fit the vertex.
    t.dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
    t.dev->SetTexture(0, cube);
    const CubeVertex quad[4] = {{-1, 1, 0.5f, kWhite, dx, dy, dz}, {1, 1, 0.5f, kWhite, dx, dy, dz},
                                {1, -1, 0.5f, kWhite, dx, dy, dz}, {-1, -1, 0.5f, kWhite, dx, dy, dz}};
    // Clearing to black keeps the colour of an earlier sample from standing in for a draw that did
    // nothing.
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    t.dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(CubeVertex));
    // A bound texture is held by the device, so it is unbound here before the caller releases the
    // cube.
    t.dev->SetTexture(0, nullptr);
    return t.Frame().At(5, 5);
}

TEST(ImageLoader, RgbCubeMapFacesAreAddressedAsDirect3DDoes) {
    TestDevice t;
    // Face f: its top half (rows 0, 1) in top[f], its bottom half in bottom[f].
    const D3DCOLOR top[6] = {0xFF100000, 0xFF200000, 0xFF300000, 0xFF400000, 0xFF500000, 0xFF600000};
    // The channel tells the half (red for top, green for bottom) and the digit tells the face, so
    // a wrong sample shows at once whether the face or the orientation is off.
    const D3DCOLOR bottom[6] = {0xFF001000, 0xFF002000, 0xFF003000, 0xFF004000, 0xFF005000, 0xFF006000};
    const auto dds = fixtures::DdsCubeRgb32(4, [&](int f, int, int y) { return y < 2 ? top[f] : bottom[f]; });
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemory(t.dev, dds.data(), static_cast<UINT>(dds.size()), &cube), D3D_OK);
    D3DSURFACE_DESC d{};
    cube->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, 4u);
    EXPECT_EQ(d.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(cube->GetLevelCount(), 3u);   // one level in the file: the chain is made

    // On the X and Z faces the row follows −y: (1, 0.5, 0) gives (−0.5 + 1) / 2 = 0.25, in the top
    // half. On face 2 it follows +z: (0.1, 1, 0.5) gives 0.75, the bottom half. On face 3 it
    // follows −z, so z = −0.5 lands in the bottom half. These positions fall between two rows of
    // the same colour, so filtering cannot change the result and the comparison can be exact.
    struct Case {
        float x, y, z;
        D3DCOLOR expected;
    } cases[] = {
        {1, 0.5f, 0, top[0]},    {1, -0.5f, 0, bottom[0]}, {-1, 0.5f, 0, top[1]},  {-1, -0.5f, 0, bottom[1]},
        {0.1f, 1, 0.5f, bottom[2]}, {0.1f, 1, -0.5f, top[2]}, {0.1f, -1, -0.5f, bottom[3]},
        {0, 0.5f, 1, top[4]},    {0, -0.5f, 1, bottom[4]}, {0, 0.5f, -1, top[5]},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SampleCube(t, cube, c.x, c.y, c.z), c.expected) << c.x << "," << c.y << "," << c.z;
    cube->Release();
}

// A BC6H block (unsigned, mode 3) of one colour: 10-bit end points, every index 0. 495 reads as 1.0
// (64·495 + 32 = 31712, and 31712·31/64 = 15360 = half 1.0), 462 as 0.5005, 0 as 0.
fixtures::Bytes Bc6hSolidBlock(unsigned r, unsigned g, unsigned b) {
    fixtures::Bytes block(16, 0);
    int at = 0;
    // Appends a value with its lowest bit first, and at runs on from call to call, so the calls
    // must follow the order of the fields in the block. After the 5 mode bits, bit 0 of r goes to
    // bit 5 of byte 0, and bit 3 of r to bit 0 of byte 1.
    auto put = [&](unsigned v, int bits) {
        for (int i = 0; i < bits; ++i, ++at)
            if (v >> i & 1) block[static_cast<std::size_t>(at / 8)] |= static_cast<unsigned char>(1 << (at % 8));
    };
    // These fill 35 of the 128 bits. The others stay 0: the second end point, and the indices,
    // which therefore all choose the first end point.
    put(3, 5), put(r, 10), put(g, 10), put(b, 10);
    return block;
}

// A 4 × 4 DDS of unsigned BC6H blocks with the extended header: one block, or six for a cube map.
fixtures::Bytes Bc6hDds(const std::vector<fixtures::Bytes>& blocks) {
    fixtures::Bytes b = fixtures::DdsHeader(4, 1, true, false);
    // The four-character code at byte 84 announces that a 20-byte extended header follows the
    // ordinary one. The extended header must therefore come before the blocks.
    std::memcpy(&b[84], "DX10", 4);
    fixtures::Bytes extended(20, 0);
    fixtures::Put32(extended, 0, 95);   // BC6H, unsigned
    fixtures::Put32(extended, 4, 3);    // 2D
    // Six blocks set the cube flag. The array size below stays 1 even then, because it counts
    // whole cubes and not faces.
    fixtures::Put32(extended, 8, blocks.size() == 6 ? 0x4 : 0);
    fixtures::Put32(extended, 12, 1);
    b.insert(b.end(), extended.begin(), extended.end());
    for (const fixtures::Bytes& block : blocks) b.insert(b.end(), block.begin(), block.end());
    return b;
}

TEST(ImageLoader, Bc6hTexturesAndCubeMapsUploadAsHalfFloats) {
    TestDevice t;
    IDirect3DTexture9* tex = FromMemory(t.dev, Bc6hDds({Bc6hSolidBlock(495, 462, 0)}));
    ASSERT_TRUE(tex);
    D3DSURFACE_DESC d{};
    tex->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Format, D3DFMT_A16B16G16R16F);
    t.dev->SetTexture(0, tex);
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    t.dev->BeginScene();
    FullScreenQuad(t.dev, kWhite);
    t.dev->EndScene();
    // 1.0, 0.5005 and 0 come out as 0xFF, 0x80 (0.5005 × 255 is about 127.6) and 0x00.
    EXPECT_TRUE(Near(t.Frame().At(5, 5), 0xFFFF8000));
    t.dev->SetTexture(0, nullptr);
    tex->Release();

    const unsigned one = 495, half = 462;
    // The faces are stored as +X, −X, +Y, −Y, +Z, −Z, and the samples below ask for them in that
    // order. All six colours differ, so two exchanged faces cannot go unnoticed.
    const fixtures::Bytes faces = Bc6hDds({Bc6hSolidBlock(one, 0, 0), Bc6hSolidBlock(0, one, 0), Bc6hSolidBlock(0, 0, one),
                                           Bc6hSolidBlock(one, one, 0), Bc6hSolidBlock(half, 0, one), Bc6hSolidBlock(0, half, half)});
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemory(t.dev, faces.data(), static_cast<UINT>(faces.size()), &cube), D3D_OK);
    cube->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Format, D3DFMT_A16B16G16R16F);
    EXPECT_TRUE(Near(SampleCube(t, cube, 1, 0, 0), kRed));
    EXPECT_TRUE(Near(SampleCube(t, cube, -1, 0, 0), kGreen));
    EXPECT_TRUE(Near(SampleCube(t, cube, 0, 1, 0), kBlue));
    EXPECT_TRUE(Near(SampleCube(t, cube, 0, -1, 0), 0xFFFFFF00));
    EXPECT_TRUE(Near(SampleCube(t, cube, 0, 0, 1), 0xFF8000FF));
    EXPECT_TRUE(Near(SampleCube(t, cube, 0, 0, -1), 0xFF008080));
    cube->Release();
}

TEST(ImageLoader, Dxt1CubeMapKeepsItsMipLevels) {
    TestDevice t;
    const D3DCOLOR faces[6] = {kRed, kGreen, kBlue, kWhite, 0xFFFF00FF, 0xFF00FFFF};
    // Only level 0 has the face colours and the smaller levels are black, so a sample taken from
    // the wrong level is seen. Size 16 gives the five levels 16, 8, 4, 2 and 1.
    const auto dds = fixtures::DdsDxt1(16, 5, true, [&](int f, int level) { return level == 0 ? faces[f] : kBlack; });
    fixtures::Embed("RCDATA", 9204, dds);
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(D3DXCreateCubeTextureFromResourceA(t.dev, nullptr, MAKEINTRESOURCE(9204), &cube), D3D_OK);
    D3DSURFACE_DESC d{};
    cube->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Format, D3DFMT_DXT1);
    EXPECT_EQ(cube->GetLevelCount(), 5u);
    EXPECT_TRUE(Near(SampleCube(t, cube, 1, 0, 0), kRed));
    EXPECT_TRUE(Near(SampleCube(t, cube, 0, -1, 0), kWhite));
    EXPECT_TRUE(Near(SampleCube(t, cube, 0, 0, -1), 0xFF00FFFF));
    cube->Release();

    // A 2D DDS is no cube map, and a cube map is no 2D texture.
    const auto flat = fixtures::DdsDxt1(8, 1, false, [](int, int) { return kRed; });
    EXPECT_EQ(D3DXCreateCubeTextureFromFileInMemory(t.dev, flat.data(), static_cast<UINT>(flat.size()), &cube),
              D3DXERR_INVALIDDATA);
    // The same bytes load as a 2D texture, which shows that the cube loader refused their kind and
    // not damaged data. The reverse holds for the cube map below, which loaded as a cube above.
    IDirect3DTexture9* tex = FromMemory(t.dev, flat);
    ASSERT_TRUE(tex);
    tex->Release();
    EXPECT_EQ(FromMemory(t.dev, dds, D3DXERR_INVALIDDATA), nullptr);
}

}  // namespace

namespace {

TEST(ImageLoader, TheSameBytesOnTheSameDeviceShareOneTextureWhileItLives) {
    TestDevice t;
    // Both files have the same size and differ in content alone, so sharing by length or
    // dimensions would hand out the wrong picture.
    const fixtures::Bytes red = fixtures::SolidBmp(4, 4, kRed), blue = fixtures::SolidBmp(4, 4, kBlue);
    IDirect3DTexture9* first = FromMemory(t.dev, red);
    IDirect3DTexture9* again = FromMemory(t.dev, red);
    IDirect3DTexture9* other = FromMemory(t.dev, blue);
    ASSERT_TRUE(first && again && other);
    // Equal pointers still stand for two references: each load has to be matched by its own
    // Release.
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    EXPECT_EQ(Texel(other, 0, 1, 1) | 0xFF000000, kBlue);
    first->Release();
    EXPECT_EQ(Texel(again, 0, 1, 1) | 0xFF000000, kRed);   // the other holder keeps it
    again->Release();
    other->Release();

    // Loaded anew once every holder has let go: still the right picture.
    IDirect3DTexture9* fresh = FromMemory(t.dev, red);
    ASSERT_TRUE(fresh);
    // A sharing table that still listed the texture after its last Release would hand out a dead
    // pointer here. The address is not compared with the old one, since new memory may well lie in
    // the same place.
    EXPECT_EQ(Texel(fresh, 0, 1, 1) | 0xFF000000, kRed);
    fresh->Release();

    const fixtures::Bytes cube = fixtures::DdsCubeRgb32(4, [](int face, int, int) { return 0xFF000000u + face; });
    IDirect3DCubeTexture9 *c1 = nullptr, *c2 = nullptr;
    ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemory(t.dev, cube.data(), static_cast<UINT>(cube.size()), &c1), D3D_OK);
    ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemory(t.dev, cube.data(), static_cast<UINT>(cube.size()), &c2), D3D_OK);
    EXPECT_EQ(c1, c2);
    c1->Release();
    c2->Release();
}

TEST(ImageLoader, ASharedTextureKeepsNoCpuCopyAfterReadingItsTexels) {
    TestDevice t;
    IDirect3DTexture9* tex = FromMemory(t.dev, fixtures::SolidBmp(64, 64, kRed));
    ASSERT_TRUE(tex);
    const auto* store = dynamic_cast<platform::gfx::TextureStore*>(tex);
    ASSERT_TRUE(store);
    // The baseline: the count without the CPU copy. As long as the count with the copy is equal to
    // it, no copy is held.
    const std::size_t gpuOnly = store->HeldBytes(false);
    EXPECT_EQ(store->HeldBytes(true), gpuOnly);   // shared: uploaded and let go

    // Reading brings the texels back for the lock and lets them go again.
    EXPECT_EQ(Texel(tex, 0, 5, 5) | 0xFF000000, kRed);
    // Level 2 is 16 × 16 and is read too, so bringing back the largest level alone would not do.
    EXPECT_EQ(Texel(tex, 2, 1, 1) | 0xFF000000, kRed);
    EXPECT_EQ(store->HeldBytes(true), gpuOnly);

    // A lock that may write keeps the copy, and what it wrote is drawn.
    D3DLOCKED_RECT r{};
    // No read-only flag, so the texture has to assume that the texels change. The whole level is
    // overwritten, row by row through Pitch.
    ASSERT_EQ(tex->LockRect(0, &r, nullptr, 0), D3D_OK);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            reinterpret_cast<D3DCOLOR*>(static_cast<unsigned char*>(r.pBits) + y * r.Pitch)[x] = kBlue;
    ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
    EXPECT_GT(store->HeldBytes(true), gpuOnly);
    EXPECT_EQ(Texel(tex, 0, 5, 5) | 0xFF000000, kBlue);
    t.dev->SetTexture(0, tex);
    // Only level 0 was rewritten, so the draw is kept from sampling the smaller levels.
    t.dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    t.dev->BeginScene();
    FullScreenQuad(t.dev, 0xFFFFFFFF);
    t.dev->EndScene();
    EXPECT_TRUE(Near(t.Frame().At(10, 10), kBlue));
    t.dev->SetTexture(0, nullptr);
    tex->Release();
}

TEST(ImageLoader, ATextureOfADeviceThatHasGoneIsNotHandedToTheNextDevice) {
    const fixtures::Bytes red = fixtures::SolidBmp(4, 4, kRed);
    IDirect3DTexture9* kept = nullptr;
    {
        // The first device goes at the end of this block while its texture is still held. The next
        // device may be created at the same address, so recognising a device by its address alone
        // would confuse the two.
        TestDevice t;
        kept = FromMemory(t.dev, red);
        ASSERT_TRUE(kept);
    }
    TestDevice t;
    IDirect3DTexture9* loaded = FromMemory(t.dev, red);
    ASSERT_TRUE(loaded);
    // The comparison is meaningful because kept has not been released yet: two living objects
    // cannot have the same address.
    EXPECT_NE(loaded, kept);
    IDirect3DDevice9* owner = nullptr;
    EXPECT_EQ(loaded->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, t.dev);
    // GetDevice adds a reference to the device, which has to be given back.
    if (owner) owner->Release();
    loaded->Release();
    // The last reference is dropped after the texture's own device has gone, and that must work as
    // well.
    kept->Release();
}

}  // namespace
