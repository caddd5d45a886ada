// F1 tears the demo down and builds it again, device and all. What the old demo's textures, targets and
// buffers held must go back to the system, or every rebuild grows the program by that much.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "GfxTestDevice.h"
#include "host/os/Process.h"
#include "platform/win/Platform.h"

namespace {

// Counted from the page tables: the kernel keeps the count behind VmRSS per CPU and reports it without
// adding up what each CPU holds back.
long ResidentKb() {
    std::ifstream rollup("/proc/self/smaps_rollup");
    for (std::string line; std::getline(rollup, line);)
        if (line.rfind("Rss:", 0) == 0) return std::atol(line.c_str() + 4);
    return -1;
}

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// About what a scene set holds: mipmapped pictures with their CPU copies, render targets drawn into,
// a cube map and a mesh-sized vertex buffer, all used in a few frames and then released.
void BuildDrawAndRelease(IDirect3DDevice9* dev) {
    std::vector<IDirect3DTexture9*> pictures, targets;
    for (int i = 0; i < 8; ++i) {
        IDirect3DTexture9* tex = nullptr;
        ASSERT_EQ(dev->CreateTexture(512, 512, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
        for (UINT l = 0; l < tex->GetLevelCount(); ++l) {
            D3DSURFACE_DESC d{};
            D3DLOCKED_RECT r{};
            tex->GetLevelDesc(l, &d);
            ASSERT_EQ(tex->LockRect(l, &r, nullptr, 0), D3D_OK);
            std::memset(r.pBits, 0x40 + i, static_cast<std::size_t>(r.Pitch) * d.Height);
            tex->UnlockRect(l);
        }
        pictures.push_back(tex);
    }
    for (int i = 0; i < 4; ++i) {
        IDirect3DTexture9* tex = nullptr;
        ASSERT_EQ(dev->CreateTexture(512, 512, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex,
                                     nullptr),
                  D3D_OK);
        targets.push_back(tex);
    }
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(dev->CreateCubeTexture(256, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    IDirect3DVertexBuffer9* mesh = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(1 << 20, 0, gfxtest::kFvf, D3DPOOL_MANAGED, &mesh, nullptr), D3D_OK);

    IDirect3DSurface9* back = nullptr;
    dev->GetRenderTarget(0, &back);
    for (int frame = 0; frame < 2; ++frame) {
        for (IDirect3DTexture9* target : targets) {
            IDirect3DSurface9* s = nullptr;
            target->GetSurfaceLevel(0, &s);
            dev->SetRenderTarget(0, s);
            s->Release();
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
            dev->BeginScene();
            for (IDirect3DTexture9* p : pictures) {
                dev->SetTexture(0, p);
                gfxtest::FullScreenQuad(dev, 0xFFFFFFFF);
            }
            dev->EndScene();
        }
        dev->SetRenderTarget(0, back);
        dev->BeginScene();
        for (IDirect3DTexture9* target : targets) {
            dev->SetTexture(0, target);
            gfxtest::FullScreenQuad(dev, 0xFFFFFFFF);
        }
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
    }
    back->Release();
    dev->SetTexture(0, nullptr);
    for (IDirect3DTexture9* t : pictures) t->Release();
    for (IDirect3DTexture9* t : targets) t->Release();
    cube->Release();
    mesh->Release();
}

// Keeps the compiler from leaving out a block that is written and freed but never read.
void Escape(void* p) { asm volatile("" : : "r"(p) : "memory"); }

// The sequence below, in the process it runs in; exits 0 when the block left at once, else 1 saying why.
[[noreturn]] void FreeALargeBlockAfterALargerOne() {
    host::os::ReturnLargeBlocksWhenFreed();
    constexpr std::size_t kBig = 24u << 20, kBlock = 8u << 20;
    char* big = static_cast<char*>(std::malloc(kBig));
    if (!big) std::_Exit(2);
    std::memset(big, 1, kBig);
    Escape(big);
    std::free(big);
    const long beforeKb = ResidentKb();
    char* block = static_cast<char*>(std::malloc(kBlock));
    if (!block) std::_Exit(2);
    std::memset(block, 2, kBlock);
    Escape(block);
    const long usedKb = ResidentKb();
    std::free(block);
    const long afterKb = ResidentKb();
    const bool ok = usedKb - beforeKb >= 7 * 1024 && afterKb - beforeKb <= 1024;
    std::fprintf(stderr, "resident before the block %ld kB, with it %ld kB, after freeing it %ld kB\n", beforeKb,
                 usedKb, afterKb);
    std::_Exit(ok ? 0 : 1);
}

// A teardown frees a large block; a smaller one made and freed afterwards (a picture decoded by the next
// demo, a texture the renderer lets go of late) must not stay resident until some later trim. Run in a
// fresh process, as the program's start-up is: blocks earlier tests freed into this process's heap would
// be handed out again already resident, and the block would not be measured at all.
TEST(RebuildMemory, ALargeBlockFreedAfterALargerOneLeavesAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FreeALargeBlockAfterALargerOne(), ::testing::ExitedWithCode(0), "");
}

// A frame's passing blocks, each under the mapping threshold, come from the heap's top and leave it free
// again: made again in the next frame, they must find their pages still resident rather than fault them in
// afresh. In a fresh process for the reason above.
[[noreturn]] void MakePassingBlocksTwice() {
    host::os::ReturnLargeBlocksWhenFreed();
    constexpr std::size_t kBlock = 96 << 10;
    constexpr int kBlocks = 32;   // 3 MB in all
    auto frame = [] {
        std::vector<char*> blocks;
        for (int i = 0; i < kBlocks; ++i) {
            char* b = static_cast<char*>(std::malloc(kBlock));
            if (!b) std::_Exit(2);
            std::memset(b, i, kBlock);
            Escape(b);
            blocks.push_back(b);
        }
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);   // the top last
    };
    frame();
    const long faultsBefore = MinorFaults();
    frame();
    const long faults = MinorFaults() - faultsBefore;
    std::fprintf(stderr, "page faults in the second frame: %ld\n", faults);
    std::_Exit(faults < 100 ? 0 : 1);   // faulting 3 MB in again would take about 770
}

TEST(RebuildMemory, AFramesPassingBlocksStayResidentForTheNext) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(MakePassingBlocksTwice(), ::testing::ExitedWithCode(0), "");
}

// llvmpipe keeps the objects its last scenes used until it reuses those scenes for new work, so now and
// then one rebuild's textures are still held when it is measured (about 13 MB here, gone at the next):
// the last rebuilds are judged by the lowest of five, which a real growth raises all the same.
TEST(RebuildMemory, TwentyRebuildsStayWithinTenMegabytesOfTheFirst) {
    constexpr int kRebuilds = 20, kJudged = 5;
    constexpr long kAllowedKb = 10 * 1024;
    host::os::ReturnLargeBlocksWhenFreed();   // as the program does at start-up
    long firstKb = 0, lastKb = std::numeric_limits<long>::max();
    for (int i = 0; i < kRebuilds; ++i) {
        gfxtest::TestDevice t(800, 600);
        ASSERT_TRUE(t.dev);
        BuildDrawAndRelease(t.dev);
        // The rebuilt demo goes on drawing.
        t.dev->BeginScene();
        t.dev->EndScene();
        t.dev->Present(nullptr, nullptr, nullptr, nullptr);
        const long kb = ResidentKb();
        if (i == 0) firstKb = kb;
        if (i >= kRebuilds - kJudged) lastKb = std::min(lastKb, kb);
    }
    ASSERT_GT(firstKb, 0);
    EXPECT_LE(lastKb - firstKb, kAllowedKb) << "resident after the first rebuild " << firstKb
                                            << " kB, after the last (lowest of " << kJudged << ") " << lastKb << " kB";
}

}  // namespace
