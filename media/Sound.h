// The music player: one file played through a filter graph. It keeps no state of its own; whoever sets the
// demo time seeks it to stay in step.
#pragma once
#include <string>

#include "platform/av/DShow.h"

class CSound {
public:
    // Said once a run when the music plays on no sound device, followed by why.
    static const char* const kMutedLine;
    // What says why the last graph plays on no sound device (empty: it has one); the program gives it.
    // None given: nothing is said.
    using MutedReason = std::string (*)();
    static void SetMutedReason(MutedReason pReason);

    CSound();
    ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    void LoadMP3(std::string strFile);
    HRESULT Play();
    HRESULT Stop();
    HRESULT Seek(float fTime);

private:
    friend class CSoundProbe;   // tests read the graph's position

    IGraphBuilder* m_pGraphBuilder;
    IMediaControl* m_pMediaControl;
    IMediaEventEx* m_pMediaEvent;    // held, not used
    IBasicAudio* m_pBasicAudio;
    IMediaSeeking* m_pMediaSeeking;
    IMediaPosition* m_pMediaPosition;   // held, not used
};

// The registered music player; not owned.
void SetSound(CSound* pSound);
CSound* GetSound();
