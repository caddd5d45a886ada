#include "app/Capture.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/Options.h"
#include "app/SetupDialog.h"
#include "app/WinMain.h"
#include "core/Log.h"
#include "core/Registry.h"
#include "demo/Demo.h"
#include "host/av/VideoEncoder.h"
#include "host/gfx/PixelReadRing.h"
#include "host/gfx/ReadBack.h"
#include "host/os/PartFile.h"
#include "host/os/Process.h"
#include "media/MediaFiles.h"
#include "platform/win/Platform.h"
#include "render/StageProfile.h"

namespace {

constexpr double kProgressEvery = 0.5;   // seconds between progress lines
// The limit is on the search step, not on the distance: by the time the step exceeds it, the
// search has moved 2^27 - 1 frames.
constexpr int kSearchLimit = 1 << 26;    // frames; past this the end is not looked for
// Frames in the read-back ring: one whose copy has the next frame's drawing to finish in, and one the
// encoder converts meanwhile, straight from the slot.
constexpr std::size_t kReadRingDepth = 2;

CCapture* g_pActiveCapture = nullptr;   // the capture the exit hook finishes

// The process can end inside a frame (the production's end, a fatal error): the file is completed then.
// An output that cannot be completed then must not end with exit code 0.
void FinishAtExit() {
    if (g_pActiveCapture && !g_pActiveCapture->Finish()) {
        std::fflush(nullptr);
        // An exit handler can't change the status the process is ending with, so it ends the
        // process itself; _Exit flushes nothing, hence the flush before it.
        std::_Exit(1);
    }
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

const char* FormatName(ECaptureFormat e) {
    switch (e) {
        case CAPTURE_H264: return "h264";
        case CAPTURE_FFV1: return "ffv1";
        case CAPTURE_PNG: return "png";
        default: return "none";
    }
}

}  // namespace

CCapture::CCapture(int iFirstFrame, std::optional<int> oiEndFrame, CFrameRange range)
    : m_strOut(g_Options.strCapture),
      m_iFps(g_Options.iFps),
      m_iFirstFrame(iFirstFrame),
      m_oiEndFrame(oiEndFrame),
      m_Range(range),
      m_iNextFrame(iFirstFrame),
      m_pRing(std::make_unique<host::gfx::PixelReadRing>(kReadRingDepth)) {}

std::unique_ptr<CCapture> CCapture::FromOptions() {
    if (g_Options.eCapture == CAPTURE_NONE) return nullptr;
    // The frames to render: as the command line resolved them, or for a chunk of a range to the production's
    // end, split here once the script says where that end is.
    int iFirstFrame = g_Options.iFirstFrame;
    std::optional<int> oiEndFrame = g_Options.oiEndFrame;
    CFrameRange range{g_Options.iRangeFirst, g_Options.iRangeEnd};
    if (g_Options.iChunks > 0 && !oiEndFrame) {
        const std::optional<int> oiEnd = ProductionEndFrame(iFirstFrame, g_Options.iFps);
        const std::optional<CFrameRange> part =
            oiEnd ? ChunkPart({iFirstFrame, *oiEnd}, g_Options.iChunk, g_Options.iChunks) : std::nullopt;
        if (!part)
            throw new CErrorException(FormatString("The range from frame %d has fewer frames than the %d chunks asked",
                                                   iFirstFrame, g_Options.iChunks));
        range = {iFirstFrame, *oiEnd};
        iFirstFrame = part->iFirst;
        oiEndFrame = part->iEnd;
    }
    std::unique_ptr<CCapture> pCapture(new CCapture(iFirstFrame, oiEndFrame, range));
    CCapture& c = *pCapture;
    const unsigned uWidth = g_SelectedMode.Width, uHeight = g_SelectedMode.Height;

    g_Log.StartScope("CCapture::FromOptions");
    c.m_oiLastKnown = ProductionEndFrame(c.m_iFirstFrame, c.m_iFps);
    if (c.m_oiEndFrame && (!c.m_oiLastKnown || *c.m_oiEndFrame < *c.m_oiLastKnown)) c.m_oiLastKnown = c.m_oiEndFrame;
    if (CDemo::ChooseScene(FrameTime(c.m_iFirstFrame, c.m_iFps)) == CDemo::SCENE_END) {
        g_Log.EndScope();
        throw new CErrorException(FormatString("The capture's first frame (%d) lies past the end of the production",
                                               c.m_iFirstFrame));
    }
    g_Log.Append("- Output: ").Append(c.m_strOut).Append(" (").Append(FormatName(g_Options.eCapture)).Append(", ");
    g_Log.AppendInt(static_cast<int>(uWidth)).Append("x").AppendInt(static_cast<int>(uHeight)).Append(", ");
    g_Log.AppendInt(c.m_iFps).Append(" fps) from frame ").AppendInt(c.m_iFirstFrame);
    if (c.m_oiEndFrame) g_Log.Append(" to ").AppendInt(*c.m_oiEndFrame - 1);
    g_Log.EndLine(g_cEndLine);
    const bool bChunk = g_Options.iChunks > 0;
    if (bChunk) {
        g_Log.Append("- Chunk ").AppendInt(g_Options.iChunk).Append("/").AppendInt(g_Options.iChunks);
        g_Log.Append(" of frames ").AppendInt(c.m_Range.iFirst).Append(" to ").AppendInt(c.m_Range.iEnd - 1);
        g_Log.EndLine(g_cEndLine);
    }

    if (g_Options.eCapture == CAPTURE_PNG) {
        // The folders above it are made as asked; the folder itself appears whole at the end.
        std::error_code ec;
        std::filesystem::path folder = std::filesystem::absolute(c.m_strOut, ec).lexically_normal();
        if (folder.filename().empty()) folder = folder.parent_path();
        if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
        std::string strError;
        c.m_pFolder = host::os::PartFile::Claim(c.m_strOut, host::os::PartFile::Kind::Folder, &strError);
        if (!c.m_pFolder) {
            g_Log.EndScope();
            throw new CErrorException("Can't capture to " + c.m_strOut + ": " + strError);
        }
    } else {
        host::av::VideoEncoderSettings settings;
        settings.path = c.m_strOut;
        settings.codec = g_Options.eCapture == CAPTURE_FFV1 ? host::av::VideoCodec::Ffv1 : host::av::VideoCodec::H264;
        settings.width = uWidth;
        settings.height = uHeight;
        settings.fps = c.m_iFps;
        const std::string strMusic = FindMediaFile("Lumaris.mp3");
        const bool bMusic = !bChunk || g_Options.bChunkMusic;   // the join encodes it once for the whole range
        if (bMusic && std::filesystem::is_regular_file(strMusic)) settings.musicPath = strMusic;
        settings.musicStart = FrameTime(c.m_iFirstFrame, c.m_iFps);
        // What the join checks the parts by: one range, split without gaps or overlaps.
        if (bChunk)
            settings.title = FormatString("lumaris chunk %d/%d frames %d:%d of %d:%d", g_Options.iChunk, g_Options.iChunks,
                                          c.m_iFirstFrame, *c.m_oiEndFrame, c.m_Range.iFirst, c.m_Range.iEnd);
        std::string strError;
        c.m_pEncoder = host::av::VideoEncoder::Open(settings, &strError);
        if (!c.m_pEncoder) {
            g_Log.EndScope();
            throw new CErrorException("Can't capture to " + c.m_strOut + ": " + strError);
        }
        if (bMusic && !c.m_pEncoder->HasSound()) {
            const std::string strWhy = settings.musicPath.empty() ? "can't read " + strMusic
                                                                  : c.m_pEncoder->SoundProblem();
            g_Log.Append("- The capture has no sound: ").Append(strWhy).EndLine(g_cEndLine);
        }
    }
    g_Log.EndScope();

    c.m_tStart = c.m_tLastProgress = std::chrono::steady_clock::now();
    c.m_bStarted = true;
    g_pActiveCapture = &c;
    static const bool bHooked = std::atexit(FinishAtExit) == 0;
    (void)bHooked;
    host::os::CatchInterrupt();
    return pCapture;
}

CCapture::~CCapture() {
    // Only a critical error on its way out of the frame loop destroys a capture that was not finished:
    // what it holds is cut short, and not kept.
    if (!m_bFinished && m_strError.empty()) m_strError = "a critical error ended it";
    Finish();
    if (g_pActiveCapture == this) g_pActiveCapture = nullptr;
}

float CCapture::StartTime() const { return FrameTime(m_iFirstFrame, m_iFps); }

std::string CCapture::FramePath(const std::string& strFolder, int iFrame) {
    // Zero padding makes name order equal frame order up to frame 999999; frame 42 becomes
    // frame_000042.png.
    return (std::filesystem::path(strFolder) / FormatString("frame_%06d.png", iFrame)).string();
}

bool CCapture::IsFrameName(const std::string& strName) {
    constexpr std::size_t kDigits = 6;
    if (strName.rfind("frame_", 0) != 0 || strName.size() < 6 + kDigits + 4) return false;
    if (strName.compare(strName.size() - 4, 4, ".png") != 0) return false;
    for (std::size_t i = 6; i < strName.size() - 4; ++i)
        if (strName[i] < '0' || strName[i] > '9') return false;
    return true;
}

// Relies on the scene staying SCENE_END once it is reached. With the end at frame 10 and a start
// at 0, the doubling passes 1, 3 and 7 and overshoots at 15; the halving then tries 11, 9 and 10
// and returns 10.
std::optional<int> CCapture::ProductionEndFrame(int iFirstFrame, int iFps) {
    auto past = [iFps](int n) { return CDemo::ChooseScene(FrameTime(n, iFps)) == CDemo::SCENE_END; };
    if (past(iFirstFrame)) return iFirstFrame;
    // Double the step until past the end, then halve back to the first frame past it.
    int iBefore = iFirstFrame, iStep = 1;
    while (!past(iBefore + iStep)) {
        iBefore += iStep;
        iStep *= 2;
        if (iStep > kSearchLimit) return std::nullopt;
    }
    int iAfter = iBefore + iStep;
    // iBefore is still inside the production and iAfter past its end throughout, so when they are
    // neighbours iAfter is the first frame past it.
    while (iAfter - iBefore > 1) {
        const int iMid = iBefore + (iAfter - iBefore) / 2;
        (past(iMid) ? iAfter : iBefore) = iMid;
    }
    return iAfter;
}

void CCapture::BeginFrame() {
    if (m_bFinished) return;
    // m_iNextFrame moves on in EndFrame, so this needs one EndFrame per drawn frame; calling it
    // twice sets the same time again.
    SetDemoTime(FrameTime(m_iNextFrame, m_iFps));
}

void CCapture::EndFrame() {
    if (m_bFinished) return;
    CStageScope readBack(STAGE_PRESENT);
    // A failed writer keeps the frames it was given: the ring would wait for them in vain.
    if (m_pEncoder && m_strError.empty() && !m_pEncoder->Healthy()) m_strError = m_pEncoder->Error();
    if (!m_strError.empty()) throw new CErrorException("Capture failed: " + m_strError);
    if (!m_pRing->Queue(GetDevice(), [this](const host::gfx::FramePixels& f) { Write(f); }) && m_strError.empty())
        m_strError = "the frame could not be read back";
    ++m_iNextFrame;
    Progress(false);
    if (!m_strError.empty()) throw new CErrorException("Capture failed: " + m_strError);
    if ((m_oiEndFrame && m_iNextFrame >= *m_oiEndFrame) || host::os::InterruptRequested()) g_bRunning = false;
}

void CCapture::Write(const host::gfx::FramePixels& frame) {
    const int iFrame = m_iFirstFrame + m_iHanded;
    ++m_iHanded;
    if (!m_strError.empty()) return;
    if (m_pEncoder) {
        if (!m_pEncoder->Push(frame.bytes, frame.stride, frame.keep))
            m_strError = m_pEncoder->Error();
        else
            ++m_iWritten;
        return;
    }
    host::gfx::Image image;
    image.width = frame.width;
    image.height = frame.height;
    image.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height);
    for (UINT y = 0; y < frame.height; ++y)
        std::memcpy(image.pixels.data() + static_cast<std::size_t>(y) * frame.width, frame.bytes + y * frame.stride,
                    static_cast<std::size_t>(frame.width) * 4);
    const std::string strPath = FramePath(m_pFolder->WritePath(), iFrame);
    if (host::gfx::SavePng(image, strPath))
        ++m_iWritten;
    else
        m_strError = "can't write " + strPath + ": " + std::strerror(errno);
}

// "capture: 120 of 450 frames, 37.2 fps, 8.9 s left" (frames drawn of the range's) on one line that
// rewrites itself.
void CCapture::Progress(bool bLast) {
    const auto tNow = std::chrono::steady_clock::now();
    if (!bLast && Seconds(tNow - m_tLastProgress) < kProgressEvery) return;
    m_tLastProgress = tNow;
    const int iDone = m_iNextFrame - m_iFirstFrame;
    const double fElapsed = Seconds(tNow - m_tStart);
    const double fFps = fElapsed > 0 ? iDone / fElapsed : 0.0;
    std::string strLine = FormatString("\rcapture: %d", iDone);
    if (m_oiLastKnown) {
        strLine += FormatString(" of %d frames", *m_oiLastKnown - m_iFirstFrame);
        if (fFps > 0) strLine += FormatString(", %.1f fps, %.1f s left", fFps, (*m_oiLastKnown - m_iNextFrame) / fFps);
    } else {
        strLine += FormatString(" frames, %.1f fps", fFps);
    }
    std::fprintf(stderr, "%s   ", strLine.c_str());
    std::fflush(stderr);
}

void CCapture::RemoveFrames() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(m_strOut, ec))
        if (IsFrameName(entry.path().filename().string()) && !std::filesystem::remove(entry.path(), ec) && ec) break;
    if (ec && ec != std::errc::no_such_file_or_directory)
        m_strError = "can't remove the frames " + m_strOut + " held: " + ec.message();
}

bool CCapture::Finish() {
    if (m_bFinished) return m_strError.empty();
    m_bFinished = true;
    // Refused while being set up: what refused it has been said, and there is no run to sum up.
    if (!m_bStarted) return m_strError.empty();
    if (!m_pRing->Drain([this](const host::gfx::FramePixels& f) { Write(f); }) && m_strError.empty())
        m_strError = "a frame could not be read back";
    Progress(true);   // where the range ended, however short it was
    // A chunk is one piece of a range that the join puts together: one cut short by a signal is no piece
    // of it, and its exit code says so, so that whoever runs the chunks renders it again.
    const int iEnd = m_iFirstFrame + m_iHanded;
    if (g_Options.iChunks > 0 && m_strError.empty() && host::os::InterruptRequested() && m_oiEndFrame &&
        iEnd < *m_oiEndFrame)
        m_strError = FormatString("stopped by a signal before frame %d, the chunk's last is %d: a chunk is kept only whole",
                                  iEnd, *m_oiEndFrame - 1);
    if (m_pEncoder) {
        if (!m_strError.empty())
            m_pEncoder->Abandon();
        else if (!m_pEncoder->Finish())
            m_strError = m_pEncoder->Error();
    }
    if (m_pFolder) {
        if (m_strError.empty() && g_Options.bOverwrite) RemoveFrames();
        std::string strError;
        if (m_strError.empty() && !m_pFolder->Commit(&strError)) m_strError = strError;
        m_pFolder.reset();   // not committed: removed
    }
    const double fElapsed = Seconds(std::chrono::steady_clock::now() - m_tStart);
    std::fprintf(stderr, "\ncapture: %d frames in %.2f s (%.1f fps) to %s%s%s\n", m_iWritten, fElapsed,
                 fElapsed > 0 ? m_iWritten / fElapsed : 0.0, m_strOut.c_str(), m_strError.empty() ? "" : ": ",
                 m_strError.c_str());
    g_Log.Append("- Capture finished: ").AppendInt(m_iWritten).Append(" frames to ").Append(m_strOut);
    if (!m_strError.empty()) g_Log.Append(", ").Append(m_strError);
    g_Log.EndLine(g_cEndLine);
    return m_strError.empty();
}
