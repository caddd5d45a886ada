// Offline capture: every frame of the range is drawn at its exact time on the frame grid (frame n at
// n / fps, whatever the machine's speed), read back through a ring of pixel buffers and written to a
// video file with the music, or to a folder of numbered PNG frames. The capture ends with its range,
// with the production (the process exits inside a frame: an exit hook finishes the file), or on Ctrl+C,
// SIGTERM or SIGHUP. The output is written under a part name beside it and renamed only when whole: a
// capture that fails leaves nothing, and a second capture to the same output is refused while one runs.
#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/Options.h"

namespace host::av {
class VideoEncoder;
}
namespace host::gfx {
class PixelReadRing;
struct FramePixels;
}
namespace host::os {
class PartFile;
}

class CCapture {
public:
    // The capture the command line asks for, or null. Throws CErrorException* when OUT cannot be written.
    static std::unique_ptr<CCapture> FromOptions();
    // Not finished (a critical error unwinds the frame loop): the output is not kept.
    ~CCapture();
    CCapture(const CCapture&) = delete;
    CCapture& operator=(const CCapture&) = delete;

    // Before the demo draws: puts the demo clock on the next frame's time.
    void BeginFrame();
    // After the frame was presented: queues its read-back; clears g_bRunning after the range's last frame.
    void EndFrame();
    // Writes what is still in the ring and completes the output; later calls do nothing. False with the
    // reason in Error() when the output could not be completed.
    bool Finish();
    const std::string& Error() const { return m_strError; }

    // The path of frame `iFrame` in a PNG folder.
    static std::string FramePath(const std::string& strFolder, int iFrame);
    // Whether a file name is one a PNG capture gives its frames (frame_NNNNNN.png).
    static bool IsFrameName(const std::string& strName);
    // The first frame at or after `iFirstFrame` that lies past the production's end, or none within reach.
    static std::optional<int> ProductionEndFrame(int iFirstFrame, int iFps);

    // The demo time of the capture's first frame, where the run starts.
    float StartTime() const;

private:
    CCapture(int iFirstFrame, std::optional<int> oiEndFrame, CFrameRange range);
    void Write(const host::gfx::FramePixels& frame);
    void Progress(bool bLast);
    void RemoveFrames();   // --overwrite: the frames the output folder held before

    std::string m_strOut;
    int m_iFps;
    int m_iFirstFrame;
    std::optional<int> m_oiEndFrame;      // one past the last frame to render; none: the production's end
    CFrameRange m_Range;                  // with --chunk: the range the part was split from
    std::optional<int> m_oiLastKnown;     // one past the last frame, for the progress line
    int m_iNextFrame;                     // frame number of the frame being drawn
    int m_iHanded = 0;                    // frames handed to the output
    int m_iWritten = 0;                   // of those, frames the output took whole
    bool m_bStarted = false;              // set up and counting time: only then is there a run to report
    bool m_bFinished = false;
    std::string m_strError;
    std::unique_ptr<host::gfx::PixelReadRing> m_pRing;
    std::unique_ptr<host::av::VideoEncoder> m_pEncoder;   // null: PNG frames
    std::unique_ptr<host::os::PartFile> m_pFolder;       // PNG frames: the part folder they go into
    std::chrono::steady_clock::time_point m_tStart, m_tLastProgress;
};
