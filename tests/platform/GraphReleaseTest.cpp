// A released filter graph lets its pipeline go, with every element and buffer in it: F1 rebuilds the demo's
// music and videos, and a pipeline kept per rebuild adds up. Each case builds and releases graphs a few
// times, run or not, and counts the pipelines still alive afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/av/BaseClasses.h"
#include "platform/av/DShow.h"
#include "platform/av/FilterGraph.h"
#include "platform/win/Platform.h"
#include "support/MediaFiles.h"

namespace {

// Drives filter graphs through building, optional playback and release, then compares the number
// of live pipelines with the number counted beforehand. The parameterised test hands its Case to
// BuildUseAndRelease, which gives back the references it took before returning, so a count that
// stays raised points to a pipeline that outlived its graph. The media files are written once into
// a temporary directory that the whole suite shares, and COM has to be initialised before the
// first graph is created.
const CLSID kSinkRendererClsid = {0x1b2c3d4e, 0x0003, 0x0004, {8, 7, 6, 5, 4, 3, 2, 1}};

// Takes any RGB type and drops the frames.
class CSinkRenderer : public CBaseVideoRenderer {
public:
    CSinkRenderer() : CBaseVideoRenderer(kSinkRendererClsid, nullptr, nullptr, &m_hr) {}
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }

private:
    HRESULT m_hr = S_OK;
};

enum class Use { BuildOnly, RunBriefly, RunToTheEnd };

struct Case {
    // A bare name inside the suite's temporary directory; the test joins the two.
    const char* file;
    bool video;   // AddSourceFilter + Connect; otherwise RenderFile
    Use use;
};

// Builds the graph as the video texture or the music player does, uses it, and releases everything.
void BuildUseAndRelease(const std::string& path, const Case& c) {
    IGraphBuilder* gb = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&gb)),
              S_OK);
    // Each byte becomes one UTF-16 unit, so the path must be plain ASCII to arrive unchanged.
    const std::u16string wide(path.begin(), path.end());
    if (c.video) {
        auto* renderer = new CSinkRenderer();
        // A reference of our own keeps the renderer valid for FindPin and up to the Release below,
        // whatever the graph does with its own.
        renderer->AddRef();
        EXPECT_EQ(gb->AddFilter(renderer, u"TEXTURERENDERER"), S_OK);
        IBaseFilter* source = nullptr;
        IPin *out = nullptr, *in = nullptr;
        EXPECT_EQ(gb->AddSourceFilter(wide.c_str(), u"SOURCE", &source), S_OK);
        if (source) source->FindPin(u"Output", &out);
        renderer->FindPin(u"In", &in);
        EXPECT_EQ(gb->Connect(out, in), S_OK);
        // FindPin and AddSourceFilter hand out counted references. One kept here could hold its
        // filter beyond the graph's release and spoil the count; a lookup that failed leaves null,
        // which is skipped.
        for (IUnknown* p : {static_cast<IUnknown*>(in), static_cast<IUnknown*>(out), static_cast<IUnknown*>(source)})
            if (p) p->Release();
        renderer->Release();
    } else {
        EXPECT_EQ(gb->RenderFile(wide.c_str(), nullptr), S_OK);
    }
    if (c.use != Use::BuildOnly) {
        IMediaControl* control = nullptr;
        IMediaEvent* events = nullptr;
        gb->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        gb->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
        ASSERT_TRUE(control && events);
        EXPECT_TRUE(SUCCEEDED(control->Run()));
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        if (c.use == Use::RunToTheEnd) {
            bool ended = false;
            // The 5000 ms limit applies to each wait for an event. When it runs out, GetEvent
            // fails and the loop stops with ended still false, so a stalled graph fails the test
            // instead of hanging it.
            while (!ended && SUCCEEDED(events->GetEvent(&code, &p1, &p2, 5000))) {
                ended = code == EC_COMPLETE;
                // Event parameters can own resources, so they are freed after each successful
                // GetEvent, whichever event it was.
                events->FreeEventParams(code, p1, p2);
            }
            EXPECT_TRUE(ended);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            // A timeout of 0 only polls: a pending event is taken and freed, and finding none is
            // no failure.
            if (SUCCEEDED(events->GetEvent(&code, &p1, &p2, 0))) events->FreeEventParams(code, p1, p2);
        }
        control->Stop();
        events->Release();
        control->Release();
    }
    gb->Release();
}

class GraphReleaseTest : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        s_dir = new testmedia::TempDir();
        ASSERT_TRUE(testmedia::MakeMjpegAvi(*s_dir / "picture.avi", 32, 24, 5, 10, 0xC08040));
        ASSERT_TRUE(testmedia::MakeMjpegAvi(*s_dir / "sound.avi", 32, 24, 5, 10, 0x00FF00, /*withSound=*/true));
        ASSERT_TRUE(testmedia::MakeMp3(*s_dir / "tone.mp3", 0.5));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    static testmedia::TempDir* s_dir;
};
testmedia::TempDir* GraphReleaseTest::s_dir = nullptr;

TEST_P(GraphReleaseTest, EveryPipelineGoesWithItsGraph) {
    const Case& c = GetParam();
    // The count is compared with this starting value, not with zero, so pipelines already alive do
    // not matter.
    const int before = platform::av::LivePipelines();
    for (int i = 0; i < 3; ++i) {
        BuildUseAndRelease(*s_dir / c.file, c);
        // A failed ASSERT in the helper leaves only the helper, so the test has to stop itself
        // here.
        if (HasFatalFailure()) return;
        EXPECT_EQ(platform::av::LivePipelines(), before) << "after release " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Graphs, GraphReleaseTest,
                         ::testing::Values(Case{"picture.avi", true, Use::BuildOnly},
                                           Case{"picture.avi", true, Use::RunBriefly},
                                           Case{"sound.avi", true, Use::RunToTheEnd},
                                           Case{"tone.mp3", false, Use::BuildOnly},
                                           Case{"tone.mp3", false, Use::RunToTheEnd}));

}  // namespace
