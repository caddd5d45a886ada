// The video side of the filter graph: a source for a file, a renderer built on the kit, negotiation of a
// 24-bit RGB type, frames delivered bottom-up at their presentation times, end of stream and looping.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/ComRef.h"
#include "platform/av/BaseClasses.h"
#include "platform/av/DShow.h"
#include "platform/win/Platform.h"
#include "StandInSoundDevice.h"
#include "support/MediaFiles.h"

namespace {

using Clock = std::chrono::steady_clock;

// An arbitrary class id that the renderer hands to its base class.
const CLSID kTestRendererClsid = {0x1b2c3d4e, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};

// Records what the kit asks of it.
class CTestRenderer : public CBaseVideoRenderer {
public:
    // One delivered sample as the test sees it later: a copy of its bytes, its start time in 100
    // ns units, and when and on which thread it came.
    struct Frame {
        std::vector<BYTE> bytes;
        REFERENCE_TIME start;
        Clock::time_point arrival;
        std::thread::id thread;
    };

    // `setResult` is what SetMediaType will answer, so a test can let the type check pass and
    // still refuse the connection. `destroyed` may be null; otherwise it must outlive the
    // renderer, whose destructor writes to it.
    CTestRenderer(const GUID& acceptedFormat, HRESULT setResult, bool* destroyed)
        : CBaseVideoRenderer(kTestRendererClsid, nullptr, nullptr, &m_hrKit),
          m_accepted(acceptedFormat), m_setResult(setResult), m_destroyed(destroyed) {}
    ~CTestRenderer() override {
        if (m_destroyed) *m_destroyed = true;
    }

    HRESULT CheckMediaType(const CMediaType* pmt) override {
        if (!pmt) return E_POINTER;
        // Noted before the verdict, so refused formats show up too and a test can check the order
        // of the offers.
        checked.push_back(*pmt->FormatType());
        const bool ok = *pmt->FormatType() == m_accepted && *pmt->Type() == MEDIATYPE_Video &&
                        *pmt->Subtype() == MEDIASUBTYPE_RGB24;
        return ok ? S_OK : E_FAIL;
    }
    HRESULT SetMediaType(const CMediaType* pmt) override {
        // Counted and stored even when m_setResult is a failure, which lets the refusal tests tell
        // a type that was never set from one that was set and turned down.
        ++setCalls;
        setType = *pmt;
        return m_setResult;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        // Counted before any throw, so `calls` includes the lost frames while m_frames does not.
        // Calls are numbered from 0: throwFrom = throwUntil = 2 loses the third frame alone.
        const int call = calls++;
        if (call >= throwFrom && call <= throwUntil) raise();
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data))) return E_FAIL;
        // The bytes are copied, since the test looks at them long after this call has returned.
        // The start is -1 until GetTime writes it.
        Frame f{std::vector<BYTE>(data, data + sample->GetActualDataLength()), -1, Clock::now(), std::this_thread::get_id()};
        REFERENCE_TIME end = 0;
        sample->GetTime(&f.start, &end);
        // Taken just for the push, after the copy is made. Frames() and ClearFrames() use the same
        // lock, so a test may call them while the graph is streaming.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.push_back(std::move(f));
        return S_OK;
    }

    std::vector<Frame> Frames() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    void ClearFrames() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.clear();
    }
    // Meaningful once SetMediaType has stored a type whose block is a VIDEOINFOHEADER. The cast
    // checks neither the format nor the length.
    const VIDEOINFOHEADER& Vih() const { return *reinterpret_cast<const VIDEOINFOHEADER*>(setType.Format()); }

    std::vector<GUID> checked;
    int setCalls = 0;
    // The calls of DoRenderSample that throw, and how.
    int throwFrom = INT_MAX, throwUntil = INT_MAX;
    // Replaced by tests that throw a pointer instead of a value. Set this and the two limits
    // before Run, as the streaming thread reads them without a lock.
    std::function<void()> raise = [] { throw std::runtime_error("renderer fault"); };
    // Atomic, because a test polls it while the streaming thread counts.
    std::atomic<int> calls{0};
    CMediaType setType;

private:
    HRESULT m_hrKit = S_OK;
    GUID m_accepted;
    HRESULT m_setResult;
    bool* m_destroyed;
    std::mutex m_mutex;
    std::vector<Frame> m_frames;
};

// The graph for one file around one test renderer, built as the video texture builds it.
struct VideoGraph {
    // The interface pointers here each hold a reference that the destructor gives back. Those not
    // reached by the constructor stay null.
    IGraphBuilder* gb = nullptr;
    IMediaControl* control = nullptr;
    IMediaPosition* position = nullptr;
    IMediaEvent* events = nullptr;
    CTestRenderer* renderer = nullptr;
    IBaseFilter* source = nullptr;
    IPin* out = nullptr;
    IPin* in = nullptr;
    // Both start as failures, so a constructor that returns early never looks like a success.
    HRESULT hrSource = E_FAIL, hrConnect = E_FAIL;

    // Builds in the order the graph needs: filters first, then their pins, then the connection. A
    // source that fails ends it there, leaving the pins and the control, position and event
    // interfaces null; a connection that fails does not, so those can still be used afterwards.
    VideoGraph(const std::string& file, const GUID& accepted = FORMAT_VideoInfo, HRESULT setResult = S_OK,
               bool* destroyed = nullptr, bool addRenderer = true) {
        if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                    reinterpret_cast<void**>(&gb))))
            return;
        renderer = new CTestRenderer(accepted, setResult, destroyed);
        // The fixture's own reference. It keeps the renderer readable whether or not the graph
        // holds it, and up to the last line of the destructor.
        renderer->AddRef();
        if (addRenderer) gb->AddFilter(renderer, u"TEXTURERENDERER");
        // Widens byte by byte, which is right for ASCII paths.
        const std::u16string wide(file.begin(), file.end());
        hrSource = gb->AddSourceFilter(wide.c_str(), u"SOURCE", &source);
        if (FAILED(hrSource)) return;
        source->FindPin(u"Output", &out);
        renderer->FindPin(u"In", &in);
        hrConnect = gb->Connect(out, in);
        gb->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        gb->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&position));
        gb->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
    }
    // Nothing stops the graph first: releasing it must end a running stream by itself, and one
    // test depends on that. The renderer goes last, so it outlives the graph that calls it.
    ~VideoGraph() {
        SafeRelease(in);
        SafeRelease(out);
        SafeRelease(source);
        SafeRelease(events);
        SafeRelease(position);
        SafeRelease(control);
        SafeRelease(gb);
        SafeRelease(renderer);
    }

    // The next event within `ms`, or 0 when none came.
    long NextEvent(long ms) {
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        if (FAILED(events->GetEvent(&code, &p1, &p2, ms))) return 0;
        // Frees what the event carries, a thrown error included. A test that wants to look at the
        // error calls GetEvent itself.
        events->FreeEventParams(code, p1, p2);
        return code;
    }
};

// Five pixels of three bytes make 15, so each row needs one byte of padding and a wrong pitch
// shows. Six frames at 10 a second last 0.6 s, 100 ms each.
constexpr int kWidth = 5, kHeight = 3, kFrames = 6, kFps = 10;

// Pixel (x, y) of frame k: blue = 16k + y, green = 0x80 + x, red = 0x40 + k.
std::vector<std::vector<std::uint8_t>> CountingFrames() {
    std::vector<std::vector<std::uint8_t>> frames;
    for (int k = 0; k < kFrames; ++k) {
        std::vector<std::uint8_t> f;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Rows go top first and unpadded, 45 bytes a frame. Blue tells frame and row
                // apart, since y stays below 16: pixel (2, 1) of frame 3 is 49, 0x82, 0x43. The
                // largest blue is 16 * 5 + 2 = 82, so nothing wraps.
                f.push_back(static_cast<std::uint8_t>(16 * k + y));
                f.push_back(static_cast<std::uint8_t>(0x80 + x));
                f.push_back(static_cast<std::uint8_t>(0x40 + k));
            }
        frames.push_back(f);
    }
    return frames;
}

// Frame index shown by a delivered buffer, checked pixel by pixel against CountingFrames; -1 if wrong.
int FrameIndex(const std::vector<BYTE>& bytes) {
    // 5 * 3 = 15 bytes, rounded up to a multiple of four. The padding byte itself is not compared.
    constexpr int pitch = 16;
    // Must come before the indexing below, which reads up to byte 46 of the 48.
    if (bytes.size() != pitch * kHeight) return -1;
    // The first pixel's red names the frame, and then every pixel has to agree with it. For frame
    // 3 the red is 0x43, and the first byte in memory is the blue of row 2, 16 * 3 + 2 = 50.
    const int k = bytes[2] - 0x40;
    for (int row = 0; row < kHeight; ++row) {
        const int y = kHeight - 1 - row;   // bottom-up: the first row in memory is the picture's last
        for (int x = 0; x < kWidth; ++x) {
            const BYTE* p = &bytes[row * pitch + x * 3];
            if (p[0] != 16 * k + y || p[1] != 0x80 + x || p[2] != 0x40 + k) return -1;
        }
    }
    return k;
}

class VideoGraphTest : public ::testing::Test {
protected:
    // googletest runs this once per suite, and the two parameterized fixtures derived from this
    // one are suites of their own, so each gets a fresh directory with its own files.
    static void SetUpTestSuite() {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        s_dir = new testmedia::TempDir();
        ASSERT_TRUE(testmedia::WriteRawAvi(*s_dir / "count.avi", kWidth, kHeight, kFps, CountingFrames()));
        ASSERT_TRUE(testmedia::MakeMjpegAvi(*s_dir / "colour.avi", 32, 24, 5, 10, 0xC08040));
        ASSERT_TRUE(testmedia::MakeMjpegAvi(*s_dir / "sound.avi", 32, 24, 5, 10, 0x00FF00, /*withSound=*/true));
        ASSERT_TRUE(testmedia::MakeMp3(*s_dir / "tone.mp3", 1.0));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    static testmedia::TempDir* s_dir;
};
testmedia::TempDir* VideoGraphTest::s_dir = nullptr;

TEST_F(VideoGraphTest, ConnectOffersRgb24TypesAndSetsTheAgreedOneWithTheFrameSize) {
    VideoGraph g(*s_dir / "count.avi");
    ASSERT_EQ(g.hrConnect, S_OK);
    // The newer header first, as decoders offer it; the renderer refuses it and takes the plain one.
    ASSERT_EQ(g.renderer->checked.size(), 2u);
    EXPECT_TRUE(g.renderer->checked[0] == FORMAT_VideoInfo2);
    EXPECT_TRUE(g.renderer->checked[1] == FORMAT_VideoInfo);
    ASSERT_EQ(g.renderer->setCalls, 1);
    EXPECT_TRUE(*g.renderer->setType.Subtype() == MEDIASUBTYPE_RGB24);
    ASSERT_GE(g.renderer->setType.FormatLength(), sizeof(VIDEOINFOHEADER));
    const BITMAPINFOHEADER& bmi = g.renderer->Vih().bmiHeader;
    EXPECT_EQ(bmi.biWidth, kWidth);
    EXPECT_EQ(bmi.biHeight, kHeight);   // positive: bottom-up
    EXPECT_EQ(bmi.biBitCount, 24);
    // 16 * 3 = 48 bytes.
    EXPECT_EQ(bmi.biSizeImage, 16u * kHeight);   // rows padded to 4 bytes
    // In units of 100 ns: 10,000,000 / 10 frames a second.
    EXPECT_EQ(g.renderer->Vih().AvgTimePerFrame, 1'000'000);
    REFTIME length = 0;
    ASSERT_EQ(g.position->get_Duration(&length), S_OK);
    EXPECT_NEAR(length, 0.6, 1e-6);
    IPin* peer = nullptr;
    ASSERT_EQ(g.in->ConnectedTo(&peer), S_OK);
    EXPECT_EQ(peer, g.out);
    // ConnectedTo hands out a reference.
    peer->Release();
    // Connected but not running: no frame yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(g.renderer->Frames().empty());
}

TEST_F(VideoGraphTest, RunningDeliversEveryFrameInOrderBottomUpAtItsTimeThenCompletes) {
    VideoGraph g(*s_dir / "count.avi");
    ASSERT_EQ(g.hrConnect, S_OK);
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    EXPECT_EQ(g.NextEvent(10000), EC_COMPLETE);
    const auto frames = g.renderer->Frames();
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
    for (int k = 0; k < kFrames; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(FrameIndex(frames[k].bytes), k);
        // Frame 3 starts at 3,000,000, which is 0.3 s.
        EXPECT_EQ(frames[k].start, k * 1'000'000LL);
        // Delivery comes from a streaming thread, not from the thread that called Run.
        EXPECT_NE(frames[k].thread, std::this_thread::get_id());
        // Paced by the clock, not pushed as fast as decoded (a lower bound only).
        const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(frames[k].arrival - frames[0].arrival);
        // With 30 ms of slack, frame 5 may come no sooner than 470 ms after frame 0. There is no
        // upper limit, so a busy machine does not fail the test.
        EXPECT_GE(late.count(), k * 100 - 30);
    }
    EXPECT_EQ(g.NextEvent(0), 0);   // one end, one event
}

TEST_F(VideoGraphTest, SeekingToZeroAfterTheEndPlaysTheFileAgain) {
    VideoGraph g(*s_dir / "count.avi");
    ASSERT_EQ(g.hrConnect, S_OK);
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    ASSERT_EQ(g.NextEvent(10000), EC_COMPLETE);
    g.renderer->ClearFrames();
    // No second Run: the graph is still in its running state after the end, and the seek alone has
    // to start delivery and bring another end event.
    ASSERT_EQ(g.position->put_CurrentPosition(0.0), S_OK);
    ASSERT_EQ(g.NextEvent(10000), EC_COMPLETE);
    const auto frames = g.renderer->Frames();
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
    for (int k = 0; k < kFrames; ++k) EXPECT_EQ(FrameIndex(frames[k].bytes), k);
}

TEST_F(VideoGraphTest, SeekRightAfterRunContinuesFromTheNewPosition) {
    VideoGraph g(*s_dir / "count.avi");
    ASSERT_EQ(g.hrConnect, S_OK);
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    // 0.3 s is where frame 3 starts.
    ASSERT_EQ(g.position->put_CurrentPosition(0.3), S_OK);
    ASSERT_EQ(g.NextEvent(10000), EC_COMPLETE);
    const auto frames = g.renderer->Frames();
    // Frames shown before the seek took effect come first; from frame 3 on, the rest in order.
    std::size_t i = 0;
    while (i < frames.size() && FrameIndex(frames[i].bytes) != 3) ++i;
    // Frames 3, 4 and 5. If frame 3 never came, the loop stops at the end and this compares 0 with
    // 3.
    ASSERT_EQ(frames.size() - i, 3u);
    for (int k = 3; k < kFrames; ++k, ++i) {
        EXPECT_EQ(FrameIndex(frames[i].bytes), k);
        // Start times remain positions in the file and do not begin again from zero at the seek.
        EXPECT_EQ(frames[i].start, k * 1'000'000LL);
    }
}

TEST_F(VideoGraphTest, SeekWhileStoppedStartsThereOnRun) {
    VideoGraph g(*s_dir / "count.avi");
    ASSERT_EQ(g.hrConnect, S_OK);
    // Frame 4 covers 0.4 to 0.5 s, so frames 4 and 5 are left to play. The position set before Run
    // has to survive the start.
    ASSERT_EQ(g.position->put_CurrentPosition(0.4), S_OK);
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    ASSERT_EQ(g.NextEvent(10000), EC_COMPLETE);
    const auto frames = g.renderer->Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(FrameIndex(frames[0].bytes), 4);
    EXPECT_EQ(FrameIndex(frames[1].bytes), 5);
}

TEST_F(VideoGraphTest, CompressedVideoIsDecodedAndConvertedToRgb24) {
    VideoGraph g(*s_dir / "colour.avi");
    ASSERT_EQ(g.hrConnect, S_OK);
    const BITMAPINFOHEADER& bmi = g.renderer->Vih().bmiHeader;
    EXPECT_EQ(bmi.biWidth, 32);
    EXPECT_EQ(bmi.biHeight, 24);
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    ASSERT_EQ(g.NextEvent(10000), EC_COMPLETE);
    const auto frames = g.renderer->Frames();
    ASSERT_EQ(frames.size(), 5u);
    // 32 * 3 = 96 bytes a row, already a multiple of four, so there is no padding. The offsets
    // below are the first pixel, column 15 of row 12 and the last pixel.
    ASSERT_EQ(frames[0].bytes.size(), 96u * 24);
    // Blue, green, red of 0xC08040. GStreamer's JPEG encoder squeezes levels toward video range
    // (x -> 16 + x * 219 / 255), so allow that; swapped channels would be off by 128.
    for (std::size_t i : {std::size_t{0}, std::size_t{96 * 12 + 45}, std::size_t{96 * 23 + 93}}) {
        // By the formula above 0x40 (64) becomes about 71, 0x80 (128) about 126 and 0xC0 (192)
        // about 181. The largest shift is 11, inside the tolerance of 16.
        EXPECT_NEAR(frames[0].bytes[i + 0], 0x40, 16) << i;
        EXPECT_NEAR(frames[0].bytes[i + 1], 0x80, 16) << i;
        EXPECT_NEAR(frames[0].bytes[i + 2], 0xC0, 16) << i;
    }
}

TEST_F(VideoGraphTest, TheSoundTrackOfAVideoStaysUnconnectedAndThePicturesPlay) {
    // Declared before the graph, so it is on offer while the graph is built and goes after the
    // graph does.
    soundtest::StandInSoundDevice device;   // taken by anything that would play the sound
    ASSERT_TRUE(device.Offered());
    VideoGraph g(*s_dir / "sound.avi");
    ASSERT_EQ(g.hrConnect, S_OK);
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    ASSERT_EQ(g.NextEvent(10000), EC_COMPLETE);
    EXPECT_EQ(g.renderer->Frames().size(), 5u);
    // A zero count means something only because the device was offered at the top rank: an
    // automatically chosen output would have taken it.
    EXPECT_EQ(device.Played(), 0) << "the sound went to an output";
}

// An error thrown the way the system throws its own: a new object by pointer. It counts its deletions.
struct CountedError : std::exception {
    // The counter belongs to the test and must outlive the error, so the tests declare it ahead of
    // the graph that may still hold one.
    explicit CountedError(std::atomic<int>* deleted) : m_deleted(deleted) {}
    ~CountedError() override { ++*m_deleted; }
    const char* what() const noexcept override { return "texture lost"; }
    std::atomic<int>* m_deleted;
};

// What an event carries of a thrown error: its text, "" when it carries none.
std::string ThrownText(long code, LONG_PTR param2) {
    const std::exception_ptr thrown = platform::av::EventException(code, param2);
    if (!thrown) return "";
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception* e) {
        // A thrown CountedError* lands here, as a pointer to a derived class converts to its base.
        // It is read and not deleted, because the event still owns it.
        return std::string("pointer: ") + e->what();
    } catch (const std::exception& e) {
        return std::string("value: ") + e.what();
    } catch (...) {
        return "other";
    }
}

// One way of throwing, and the text ThrownText must give for it; the prefix shows whether a
// pointer or a value arrived.
struct ThrowCase {
    const char* name;
    bool fixedStep;   // frames pulled by the main thread's poll instead of pushed by the streaming thread
    bool byPointer;
    const char* text;
};

class RendererThrowTest : public VideoGraphTest, public ::testing::WithParamInterface<ThrowCase> {
protected:
    // The fixed step is a setting outside the fixture. Resetting it here also covers a test that
    // left early on a failed assertion, so the next one runs on the real clock.
    void TearDown() override { platform::win::SetFixedStep(0); }
};

TEST_P(RendererThrowTest, ARendererThatThrowsLosesThatFrameAndTheErrorReachesTheEventsOnce) {
    const ThrowCase& c = GetParam();
    if (c.fixedStep) platform::win::SetFixedStep(1'000'000);   // the clock stands still: only the first frame is due
    std::atomic<int> deleted{0};
    VideoGraph g(*s_dir / "count.avi");
    ASSERT_EQ(g.hrConnect, S_OK);
    // Under the fixed step just frame 0 comes due, so call 0 has to throw. Otherwise call 2 does,
    // leaving frames on both sides of the loss to check.
    g.renderer->throwFrom = g.renderer->throwUntil = c.fixedStep ? 0 : 2;
    if (c.byPointer) g.renderer->raise = [&deleted] { throw new CountedError(&deleted); };
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));

    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // Not NextEvent, which would free the error before it can be read.
    ASSERT_EQ(g.events->GetEvent(&code, &p1, &p2, 10000), S_OK);
    EXPECT_EQ(code, EC_ERROR_STILLPLAYING);
    EXPECT_EQ(static_cast<HRESULT>(p1), E_FAIL);
    EXPECT_EQ(ThrownText(code, p2), c.text);
    EXPECT_EQ(deleted, 0);   // the event holds it until its parameters are freed
    g.events->FreeEventParams(code, p1, p2);
    // Freeing the parameters deletes the thrown object exactly once; a value thrown never touches
    // this counter.
    EXPECT_EQ(deleted, c.byPointer ? 1 : 0);
    // With the clock standing still no further frame and no end would come.
    if (c.fixedStep) return;

    ASSERT_EQ(g.NextEvent(10000), EC_COMPLETE);   // streaming went on
    const auto frames = g.renderer->Frames();
    // Six calls less the one that threw. The kept frames are 0, 1, 3, 4 and 5, which is why index
    // 2 holds frame 3.
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames - 1));
    EXPECT_EQ(FrameIndex(frames[1].bytes), 1);
    EXPECT_EQ(FrameIndex(frames[2].bytes), 3);
    EXPECT_EQ(deleted, c.byPointer ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RendererThrowTest,
    ::testing::Values(ThrowCase{"ByValue", false, false, "value: renderer fault"},
                      ThrowCase{"ByPointer", false, true, "pointer: texture lost"},
                      ThrowCase{"ByPointerFixedStep", true, true, "pointer: texture lost"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoGraphTest, ARendererFailingEveryFrameLeavesOneErrorWaitingAndTheEndStillComes) {
    // Outside the inner scope, because the graph's destruction still adds to it.
    std::atomic<int> deleted{0};
    {
        VideoGraph g(*s_dir / "count.avi");
        ASSERT_EQ(g.hrConnect, S_OK);
        // throwUntil keeps its INT_MAX, so every call from the first on throws.
        g.renderer->throwFrom = 0;
        g.renderer->raise = [&deleted] { throw new CountedError(&deleted); };
        ASSERT_TRUE(SUCCEEDED(g.control->Run()));
        // Waits on the call count and leaves the events alone, so the later errors arrive while
        // the first is still in the queue.
        for (auto deadline = Clock::now() + std::chrono::seconds(10); g.renderer->calls < kFrames && Clock::now() < deadline;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(g.renderer->calls, kFrames);
        // One error stands for six: five were dropped while this one waited, and fetching it here
        // frees the sixth object.
        EXPECT_EQ(g.NextEvent(10000), EC_ERROR_STILLPLAYING);
        EXPECT_EQ(g.NextEvent(10000), EC_COMPLETE);
        // The errors dropped while one waited are freed at once.
        EXPECT_EQ(deleted, kFrames);

        // Released with an error still waiting: freed with the graph.
        g.renderer->ClearFrames();
        ASSERT_EQ(g.position->put_CurrentPosition(0.0), S_OK);
        // A second round of six calls, whose events nobody fetches before the graph goes.
        for (auto deadline = Clock::now() + std::chrono::seconds(10); g.renderer->calls < 2 * kFrames && Clock::now() < deadline;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Six from the first round and six from the second, 12 in all, counting the error still queued
    // at release.
    EXPECT_EQ(deleted, 2 * kFrames);
}

// How the renderer refuses, and what Connect must answer. expectedSetCalls tells a refusal in
// CheckMediaType (0) from one in SetMediaType (1).
struct RefusalCase {
    const char* name;
    const GUID* accepted;   // the one header format the renderer takes
    HRESULT setResult;
    HRESULT expected;
    int expectedSetCalls;
};

class VideoRefusalTest : public VideoGraphTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(VideoRefusalTest, ARendererThatRefusesLeavesThePinsUnconnected) {
    const RefusalCase& c = GetParam();
    VideoGraph g(*s_dir / "count.avi", *c.accepted, c.setResult);
    EXPECT_EQ(static_cast<unsigned>(g.hrConnect), static_cast<unsigned>(c.expected));
    EXPECT_EQ(g.renderer->setCalls, c.expectedSetCalls);
    IPin* peer = nullptr;
    // Both ends are asked, as a connection undone on one side alone would leave the other pin
    // pointing at its peer.
    EXPECT_EQ(g.in->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(g.out->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
}

const GUID kNoFormat = {};
// VFW_E_TYPE_NOT_ACCEPTED from SetMediaType means no type fits, so Connect reports
// VFW_E_CANNOT_CONNECT. Other failures, such as E_OUTOFMEMORY or E_FAIL, must come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, VideoRefusalTest,
    ::testing::Values(RefusalCase{"NoTypeAccepted", &kNoFormat, S_OK, VFW_E_CANNOT_CONNECT, 0},
                      RefusalCase{"SetMediaTypeRefusesTheType", &FORMAT_VideoInfo, VFW_E_TYPE_NOT_ACCEPTED,
                                  VFW_E_CANNOT_CONNECT, 1},
                      RefusalCase{"SetMediaTypeOutOfMemory", &FORMAT_VideoInfo, E_OUTOFMEMORY, E_OUTOFMEMORY, 1},
                      RefusalCase{"VideoInfo2Taken", &FORMAT_VideoInfo2, E_FAIL, E_FAIL, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoGraphTest, AMissingFileFailsWithTheSystemsNotFoundCodes) {
    struct Case {
        std::string file;
        HRESULT expected;
    };
    // Win32 error codes wrapped as HRESULTs: 2 when the file is missing from an existing
    // directory, 3 when the directory itself is missing.
    const Case cases[] = {
        {*s_dir / "fight9.avi", static_cast<HRESULT>(0x80070002u)},
        {*s_dir / "nowhere/fight9.avi", static_cast<HRESULT>(0x80070003u)},
    };
    for (const Case& c : cases) {
        // The constructor stops at the failed source, so nothing but hrSource, source and the
        // renderer may be relied on here.
        VideoGraph g(c.file);
        EXPECT_EQ(static_cast<unsigned>(g.hrSource), static_cast<unsigned>(c.expected)) << c.file;
        EXPECT_EQ(g.source, nullptr);
    }
}

TEST_F(VideoGraphTest, AFileWithoutPicturesCannotConnect) {
    const auto start = Clock::now();
    VideoGraph g(*s_dir / "tone.mp3");
    ASSERT_EQ(g.hrSource, S_OK);
    EXPECT_EQ(static_cast<unsigned>(g.hrConnect), static_cast<unsigned>(VFW_E_CANNOT_CONNECT));
    // No type was even offered, so the refusal came from the file having no video stream and not
    // from the renderer.
    EXPECT_TRUE(g.renderer->checked.empty());
    // Decided when the streams are known, not by running into the preroll time-out.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

TEST_F(VideoGraphTest, PinsAreFoundByTheirNames) {
    VideoGraph g(*s_dir / "count.avi");
    struct Case {
        IBaseFilter* filter;
        const WCHAR* name;
        HRESULT expected;
    };
    // A pin's name counts on its own filter alone: each filter is also asked for the other's name
    // and must give VFW_E_NOT_FOUND with a null pin.
    const Case cases[] = {{g.source, u"Output", S_OK}, {g.source, u"In", VFW_E_NOT_FOUND},
                          {g.renderer, u"In", S_OK}, {g.renderer, u"Output", VFW_E_NOT_FOUND}};
    for (const Case& c : cases) {
        IPin* pin = nullptr;
        EXPECT_EQ(c.filter->FindPin(c.name, &pin), c.expected);
        EXPECT_EQ(pin != nullptr, c.expected == S_OK);
        SafeRelease(pin);
    }
    PIN_DIRECTION dir{};
    g.out->QueryDirection(&dir);
    EXPECT_EQ(dir, PINDIR_OUTPUT);
    g.in->QueryDirection(&dir);
    EXPECT_EQ(dir, PINDIR_INPUT);
}

TEST_F(VideoGraphTest, ARendererOutsideTheGraphCannotBeConnected) {
    VideoGraph g(*s_dir / "count.avi", FORMAT_VideoInfo, S_OK, nullptr, /*addRenderer=*/false);
    EXPECT_EQ(static_cast<unsigned>(g.hrConnect), static_cast<unsigned>(VFW_E_NOT_IN_GRAPH));
    // Turned down before any type was set on the renderer.
    EXPECT_EQ(g.renderer->setCalls, 0);
}

TEST_F(VideoGraphTest, ReleasingARunningGraphStopsDeliveryAndFreesTheRenderer) {
    // Outside the scope, since the renderer writes to it while the graph is being torn down.
    bool destroyed = false;
    {
        VideoGraph g(*s_dir / "count.avi", FORMAT_VideoInfo, S_OK, &destroyed);
        ASSERT_EQ(g.hrConnect, S_OK);
        ASSERT_TRUE(SUCCEEDED(g.control->Run()));
        // 150 ms into a file of 600 ms, so the graph is released in the middle of delivery.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);   // the pins' connection did not keep it alive
}

TEST(MediaTypeTest, CopiesOwnTheirFormatBlock) {
    VIDEOINFOHEADER vih{};
    vih.bmiHeader.biWidth = 7;
    CMediaType a(&MEDIATYPE_Video);
    a.SetFormatType(&FORMAT_VideoInfo);
    ASSERT_TRUE(a.SetFormat(reinterpret_cast<const BYTE*>(&vih), sizeof vih));
    CMediaType b(a);
    CMediaType c;
    c = a;
    // Changed after both copies were made. Had either shared the block, it would now read 9
    // instead of 7; copy construction and assignment are both covered.
    reinterpret_cast<VIDEOINFOHEADER*>(a.Format())->bmiHeader.biWidth = 9;
    for (const CMediaType* m : {&b, &c}) {
        ASSERT_NE(m->Format(), a.Format());
        EXPECT_EQ(m->FormatLength(), sizeof vih);
        EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER*>(m->Format())->bmiHeader.biWidth, 7);
        EXPECT_TRUE(*m->Type() == MEDIATYPE_Video);
        EXPECT_TRUE(*m->FormatType() == FORMAT_VideoInfo);
    }
}

}  // namespace
