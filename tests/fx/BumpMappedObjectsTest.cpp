// The television cube and the reflective object: their meshes by name, their textures from the resources
// or from disk, the video started once on the first draw, and what they draw (pixels read back).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Registry.h"
#include "fx/ReflectFX.h"
#include "fx/TvCube.h"
#include "render/Camera.h"
#include "support/ErrorOf.h"
#include "support/Eventually.h"
#include "support/MediaFiles.h"
#include "tests/render/DrawingTestSupport.h"
#include "tests/support/Fixtures.h"

namespace {

int Channel(D3DCOLOR c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Every colour channel of `actual` within 3 of `expected` (0xRRGGBB).
::testing::AssertionResult Near(D3DCOLOR actual, double r, double g, double b) {
    const double want[3] = {r, g, b};
    const int shifts[3] = {16, 8, 0};
    for (int i = 0; i < 3; ++i)
        if (std::abs(Channel(actual, shifts[i]) - want[i]) > 3.0)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << std::dec << " is not near (" << r << ", "
                                                 << g << ", " << b << ")";
    return ::testing::AssertionSuccess();
}

class BumpMappedObjectsTest : public drawtest::DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        m_camera.m_vEye = D3DXVECTOR3(0, 0, -200);
        SetGlobalCamera(&m_camera);
        // Looking at the origin down +z, the objects' fronts facing the camera.
        D3DXMATRIX world, view, projection;
        D3DXMatrixIdentity(&world);
        const D3DXVECTOR3 at(0, 0, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &m_camera.m_vEye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 128.0f / 96.0f, 1.0f, 1000.0f);
        dev->SetTransform(D3DTS_WORLD, &world);
        dev->SetTransform(D3DTS_VIEW, &view);
        dev->SetTransform(D3DTS_PROJECTION, &projection);
    }
    void TearDown() override {
        SetGlobalCamera(nullptr);
        for (const std::string& f : m_files) std::remove(f.c_str());
        DrawingTest::TearDown();
    }

    // A file of the test's own in the working directory, removed at the end.
    std::string LocalFile(const std::string& stem) {
        m_files.push_back("fxtest_" + std::to_string(getpid()) + "_" + stem);
        return m_files.back();
    }
    std::string WriteCube(D3DCOLOR colour) {
        const std::string path = LocalFile("env.dds");
        EXPECT_TRUE(fixtures::WriteFile(path, fixtures::DdsCubeRgb32(4, [colour](int, int, int) { return colour; })));
        return path;
    }

    D3DCOLOR CentreAfterDraw(Demo::CBaseObject& object) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        object.Draw(0.0f);
        return BackBuffer().At(64, 48);
    }

    int Count(const std::string& line) const {
        int n = 0;
        for (const std::string& l : m_log.Lines()) n += l == line;
        return n;
    }

    CCamera m_camera;
    std::vector<std::string> m_files;
};

TEST_F(BumpMappedObjectsTest, EachClassTakesItsOwnMeshNamesOnly) {
    struct Case {
        bool tvCube;
        const char* name;
        int resource;   // 0: refused
    };
    const Case cases[] = {
        {true, "tvcube.x", 119},          {true, "box100.x", 121},         {true, "Box100.x", 0},
        {true, "hexagon_circle2.x", 0},   {false, "tvcube.x", 119},        {false, "hexagon_circle2.x", 122},
        {false, "tvframe_7.x", 123},      {false, "box100.x", 0},          {false, "TVCUBE.x", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tvCube ? "CTvCube " : "CReflectFX ") + c.name);
        CTvCube tv;
        CReflectFX reflect;
        CMesh& mesh = c.tvCube ? static_cast<CMesh&>(tv) : static_cast<CMesh&>(reflect);
        const std::string thrown = ErrorOf([&] { c.tvCube ? tv.LoadMesh(c.name) : reflect.LoadMesh(c.name); });
        if (!c.resource) {
            EXPECT_EQ(thrown, std::string("Trying to load unknow TvCube mesh: ") + c.name);
            EXPECT_FALSE(mesh.m_pMesh);
            continue;
        }
        EXPECT_EQ(thrown, "");
        EXPECT_TRUE(Logged("- Loading resource: " + std::to_string(c.resource)));
        ASSERT_TRUE(mesh.m_pMesh);
        EXPECT_EQ(mesh.m_pMesh->GetNumBytesPerVertex(), 68u);   // the tangent frame
        EXPECT_TRUE(Logged("- Computing the tangents"));
        EXPECT_TRUE(Logged("- OptimizeInplace()"));
    }
}

TEST_F(BumpMappedObjectsTest, ConstructionLoadsEachEffectWithItsTechnique) {
    CTvCube tv;
    EXPECT_TRUE(Logged("Start: CTvCube::CTvCube"));
    EXPECT_TRUE(Logged("- Loading effect resouce: 131"));
    EXPECT_EQ(m_log.Lines().back().rfind("End: ", 0), 0u);   // the constructor's scope is closed
    EXPECT_FLOAT_EQ(tv.m_Brightness, 1.0f);
    EXPECT_FLOAT_EQ(tv.m_LerpPercent, 0.99f);
    EXPECT_FLOAT_EQ(tv.m_DiffusePercent, 0.5f);
    CReflectFX reflect;
    EXPECT_TRUE(Logged("- Loading effect resouce: 127"));
    EXPECT_FLOAT_EQ(reflect.m_LerpPercent, 0.95f);
    for (CEffect* e : {tv.m_pEffect, reflect.m_pEffect}) {
        ASSERT_TRUE(e && e->m_pEffect);
        EXPECT_STREQ(e->m_pEffect->GetCurrentTechnique(), "bumpmap");
    }
}

TEST_F(BumpMappedObjectsTest, TexturesComeFromTheResourcesByExactNameElseFromDisk) {
    const std::string bump = LocalFile("FieldstoneBump.png");   // a file of that name, not the resource
    ASSERT_TRUE(fixtures::WriteFile(bump, fixtures::SolidBmp(2, 2, 0xFF8080FF)));
    CTvCube tv;
    tv.LoadBumpTexture(bump);
    ASSERT_TRUE(tv.m_pBumpTexture);
    D3DSURFACE_DESC d{};
    tv.m_pBumpTexture->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, 2u);
    CReflectFX reflect;
    reflect.LoadBumpTexture("./data/FieldstoneBump.png");   // the resource: no such file exists
    ASSERT_TRUE(reflect.m_pBumpTexture);
    reflect.m_pBumpTexture->GetLevelDesc(0, &d);
    EXPECT_GT(d.Width, 2u);
    reflect.LoadCubeTexture("./data/sunol_cubemap_blur.dds");
    EXPECT_TRUE(reflect.m_pCubeTexture);
    tv.LoadCubeTexture("./data/Grace_cross.dds");   // wrong case: looked for on disk, where it is not
    EXPECT_FALSE(tv.m_pCubeTexture);
}

TEST_F(BumpMappedObjectsTest, TelevisionShowsItsOneColourVideoAndStartsItOnce) {
    // A one-colour video in the working directory, where the cube looks for it.
    const std::string video = LocalFile("onecolour.avi");
    const std::vector<std::uint8_t> frame = [] {
        std::vector<std::uint8_t> f;
        for (int i = 0; i < 16 * 16; ++i) f.insert(f.end(), {0x50, 0x90, 0x30});   // blue, green, red
        return f;
    }();
    ASSERT_TRUE(testmedia::WriteRawAvi(video, 16, 16, 10, std::vector<std::vector<std::uint8_t>>(30, frame)));

    CTvCube tv;
    tv.LoadMesh("box100.x");
    tv.LoadCubeTexture(WriteCube(0xFF000000));   // no environment: the picture alone
    tv.LoadVideo(video);
    ASSERT_TRUE(tv.m_pDiffuseTexture);
    EXPECT_EQ(tv.m_pDiffuseTexture, tv.m_pVideo->m_pTextureRenderer->m_pTexture);
    // Flat surface, light grazing the front: diffuse 0.8, and the picture doubled over a dark
    // environment (× 0.8 × 2). The brightness undoes the 1.28.
    tv.m_LerpPercent = 1.0f;
    tv.m_Brightness = 1.0f / 1.28f;

    CentreAfterDraw(tv);
    EXPECT_TRUE(testclock::SkipsItsFirstSecond(tv.m_pVideo->m_pMediaPosition)) << "started one second in";
    D3DCOLOR centre = 0;
    for (int i = 0; i < 200 && !Near(centre, 0x30, 0x90, 0x50); ++i) {
        usleep(20000);
        centre = CentreAfterDraw(tv);
    }
    EXPECT_TRUE(Near(centre, 0x30, 0x90, 0x50));
    EXPECT_EQ(Count("Start: CDShowTextureRenderer::Start"), 1);

    tv.m_Brightness = 0.5f / 1.28f;   // brightness scales the whole output
    EXPECT_TRUE(Near(CentreAfterDraw(tv), 0x18, 0x48, 0x28));
    EXPECT_EQ(Count("Start: CDShowTextureRenderer::Start"), 1);
}

// The set's depth alone draws no colour and hides what stands behind it; the set's draw then lands on that
// depth, every pixel as the set drawn alone.
TEST_F(BumpMappedObjectsTest, TheTelevisionsDepthHidesWhatIsBehindItAndLetsItsOwnDrawThrough) {
    CTvCube tv;
    tv.LoadMesh("box100.x");
    tv.LoadCubeTexture(WriteCube(0xFF808080));
    constexpr D3DCOLOR kBlack = 0xFF000000, kBlue = 0xFF0000FF, kRed = 0xFFFF0000;
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    tv.Update(0.0f);
    const auto alone = BackBuffer();
    ASSERT_NE(alone.At(64, 48), kBlack);
    ASSERT_EQ(alone.At(1, 1), kBlack);

    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlue, 1.0f, 0);
    tv.UpdateDepth();
    EXPECT_EQ(BackBuffer().At(64, 48), kBlue);
    drawtest::ClipSpaceQuad(dev, -1, 1, 0.999f, kRed);   // a red wall far behind the set
    const auto walled = BackBuffer();
    EXPECT_EQ(walled.At(64, 48), kBlue);
    EXPECT_EQ(walled.At(1, 1), kRed);

    tv.Update(0.0f);
    const auto drawn = BackBuffer();
    int covered = 0, unlike = 0;
    for (UINT y = 0; y < alone.height; ++y)
        for (UINT x = 0; x < alone.width; ++x) {
            const bool bSet = alone.At(x, y) != kBlack;
            covered += bSet;
            unlike += drawn.At(x, y) != (bSet ? alone.At(x, y) : kRed);
        }
    EXPECT_GT(covered, 1000);
    EXPECT_EQ(unlike, 0);
}

TEST_F(BumpMappedObjectsTest, FlatMirrorShowsTheEnvironmentAtTheLightsFloor) {
    CReflectFX reflect;
    reflect.LoadMesh("tvcube.x");
    reflect.LoadCubeTexture(WriteCube(0xFF60A0F0));
    reflect.m_LerpPercent = 1.0f;
    // The front faces away from the light above: 0.6 of the environment.
    EXPECT_TRUE(Near(CentreAfterDraw(reflect), 0x60 * 0.6, 0xA0 * 0.6, 0xF0 * 0.6));
}

TEST_F(BumpMappedObjectsTest, MissingVideoRaisesFromTheLoader) {
    CTvCube tv;
    EXPECT_EQ(ErrorOf([&] { tv.LoadVideo("no_such_video.avi"); }), "Could not add source filter to graph! hr=0x80070002");
}

}  // namespace
