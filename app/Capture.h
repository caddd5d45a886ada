// Offline capture: every frame of the range is drawn at its exact time on the frame grid (frame n at
// n / fps, whatever the machine's speed), read back through a ring of pixel buffers and written to a
// video file with the music, or to a folder of numbered PNG frames. The capture ends with its range,
// with the production (the process exits inside a frame: an exit hook finishes the file), or on Ctrl+C.
#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace platform::av {
class VideoEncoder;
}
namespace platform::gfx {
class PixelReadRing;
struct FramePixels;
}

class CCapture {
public:
    // The capture the command line asks for, or null. Throws CErrorException* when OUT cannot be written.
    static std::unique_ptr<CCapture> FromOptions();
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
    // The first frame at or after `iFirstFrame` that lies past the production's end, or none within reach.
    static std::optional<int> ProductionEndFrame(int iFirstFrame, int iFps);

private:
    CCapture();
    void Write(const platform::gfx::FramePixels& frame);
    void Progress(bool bLast);

    std::string m_strOut;
    int m_iFps;
    int m_iFirstFrame;
    std::optional<int> m_oiEndFrame;      // from the command line
    std::optional<int> m_oiLastKnown;     // one past the last frame, for the progress line
    int m_iNextFrame;                     // frame number of the frame being drawn
    int m_iWritten = 0;                   // frames handed to the output
    bool m_bStarted = false;              // set up and counting time: only then is there a run to report
    bool m_bFinished = false;
    std::string m_strError;
    std::unique_ptr<platform::gfx::PixelReadRing> m_pRing;
    std::unique_ptr<platform::av::VideoEncoder> m_pEncoder;   // null: PNG frames
    std::chrono::steady_clock::time_point m_tStart, m_tLastProgress;
};
