// Pictures decoded ahead on a worker thread: taking one gives what decoding it in place gives, whether the
// worker has done it, is on it or has not come to it; bytes not queued or taken before are left to the
// caller; the worker holds no more decoded pictures than its limit; the texture loader takes from the
// start-up decoder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "host/gfx/PicturesAhead.h"
#include "platform/gfx/ImageLoader.h"
#include "platform/res/Names.h"
#include "platform/res/Resource.h"
#include "tests/platform/GfxTestDevice.h"
#include "tests/support/Fixtures.h"

namespace {

using platform::gfx::Picture;
using host::gfx::PicturesAhead;
using Bytes = PicturesAhead::Bytes;

fixtures::Bytes Gradient(int w, int h, unsigned seed) {
    return fixtures::Bmp(w, h, [seed](int x, int y) {
        return 0xFF000000u | ((x * 7 + seed) & 0xFF) << 16 | ((y * 5 + seed) & 0xFF) << 8 | ((x ^ y) & 0xFF);
    });
}

// Waits (bounded) until the worker has decoded `n` pictures; the count it reached.
std::size_t AwaitDecoded(const PicturesAhead& ahead, std::size_t n) {
    for (int i = 0; i < 2000 && ahead.DecodedByWorker() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return ahead.DecodedByWorker();
}

void ExpectSamePicture(Bytes file, const Picture& taken, const std::string& label) {
    Picture direct;
    std::string why;
    ASSERT_TRUE(platform::gfx::ReadPicture(file, &direct, &why)) << why;
    EXPECT_EQ(taken.width, direct.width) << label;
    EXPECT_EQ(taken.height, direct.height) << label;
    EXPECT_EQ(taken.alpha, direct.alpha) << label;
    EXPECT_EQ(taken.bgra, direct.bgra) << label;
}

TEST(PicturesAhead, TakingGivesThePictureDecodingGivesAndEachOnlyOnce) {
    const std::vector<fixtures::Bytes> files = {Gradient(64, 48, 1), Gradient(32, 32, 2), Gradient(16, 8, 3)};
    const fixtures::Bytes broken = {'B', 'M', 0, 0};
    // A limit of one byte: the worker decodes the first and waits until it is taken.
    PicturesAhead ahead({files[0], files[1], files[2], broken}, 1);
    ASSERT_EQ(AwaitDecoded(ahead, 1), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ahead.DecodedByWorker(), 1u) << "held back by the limit";

    // Not reached yet: decoded in place, and the worker passes it by.
    const fixtures::Bytes copyOfThird(files[2]);   // equal bytes elsewhere in memory
    Picture picture;
    bool read = false;
    std::string why;
    ASSERT_TRUE(ahead.Take(copyOfThird, &picture, &read, &why));
    EXPECT_TRUE(read);
    ExpectSamePicture(files[2], picture, "third, taken before the worker came to it");

    ASSERT_TRUE(ahead.Take(files[0], &picture, &read, &why));   // decoded by the worker
    EXPECT_TRUE(read);
    ExpectSamePicture(files[0], picture, "first, decoded ahead");
    EXPECT_EQ(AwaitDecoded(ahead, 2), 2u) << "taking the first lets the worker on to the second";
    ASSERT_TRUE(ahead.Take(files[1], &picture, &read, &why));
    ExpectSamePicture(files[1], picture, "second");

    ASSERT_TRUE(ahead.Take(broken, &picture, &read, &why));
    EXPECT_FALSE(read);
    EXPECT_FALSE(why.empty());

    // Held back by its limit, a worker with pictures nobody takes still ends with its owner.
    {
        PicturesAhead held({files[0], files[1]}, 1);
        EXPECT_EQ(AwaitDecoded(held, 1), 1u);
    }

    // Taken already, or never queued: the caller decodes.
    const fixtures::Bytes other = Gradient(8, 8, 4);
    for (const fixtures::Bytes* bytes : {&files[0], &files[2], &other}) {
        why = "untouched";
        EXPECT_FALSE(ahead.Take(*bytes, &picture, &read, &why));
        EXPECT_EQ(why, "untouched");
    }
}

TEST(PicturesAhead, ATakeWaitsForThePictureTheWorkerIsOn) {
    const fixtures::Bytes big = Gradient(1024, 1024, 5);
    PicturesAhead ahead({big}, 64u << 20);
    Picture picture;
    bool read = false;
    std::string why;
    ASSERT_TRUE(ahead.Take(big, &picture, &read, &why));   // queued, being decoded or done: the same picture
    EXPECT_TRUE(read);
    ExpectSamePicture(big, picture, "taken at once");
    EXPECT_LE(ahead.DecodedByWorker(), 1u);
}

// Level 0 of a texture as its lock reads it.
std::vector<std::uint8_t> LevelZero(IDirect3DTexture9* texture) {
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->GetLevelDesc(0, &desc)) || FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return {};
    std::vector<std::uint8_t> texels;
    for (UINT y = 0; y < desc.Height; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(locked.pBits) + static_cast<std::size_t>(y) * locked.Pitch;
        texels.insert(texels.end(), row, row + desc.Width * 4);
    }
    texture->UnlockRect(0);
    return texels;
}

TEST(PicturesAhead, TheTextureLoaderTakesFromTheStartUpDecoder) {
    gfxtest::TestDevice device;
    ASSERT_TRUE(device.dev);
    const int number = platform::res::kScreenPictures[0].number;
    const auto bytes = platform::res::Find(platform::res::kData, number);
    ASSERT_TRUE(bytes) << "an embedded screen picture";
    IDirect3DTexture9* plain = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemory(device.dev, bytes->data(), static_cast<UINT>(bytes->size()), &plain), D3D_OK);
    const std::vector<std::uint8_t> expected = LevelZero(plain);
    ASSERT_FALSE(expected.empty());
    plain->Release();   // the only reference: a later load decodes again

    host::gfx::DecodeEmbeddedPicturesAhead();
    PicturesAhead* ahead = host::gfx::ActivePicturesAhead();
    ASSERT_NE(ahead, nullptr);
    IDirect3DTexture9* loaded = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemory(device.dev, bytes->data(), static_cast<UINT>(bytes->size()), &loaded), D3D_OK);
    EXPECT_EQ(LevelZero(loaded), expected);
    loaded->Release();
    Picture picture;
    bool read = false;
    EXPECT_FALSE(ahead->Take(*bytes, &picture, &read, nullptr)) << "the loader took it";
    host::gfx::StopDecodingAhead();
    EXPECT_EQ(host::gfx::ActivePicturesAhead(), nullptr);
}

}  // namespace
