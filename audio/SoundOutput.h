// Sound effects: the output device and the sounds loaded whole into its
// buffers. Volumes and pans are hundredths of a decibel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/PlatformTypes.h"
#include "platform/sound/SoundDevice.h"

class CStreamManagerInterface;
class CWaveData;

constexpr uint32_t kSoundCtrlFlags = platform::sound::kCtrlVolume | platform::sound::kCtrlPan;

// One loaded, playable sample.
class CSound {
public:
    enum Status { kNone, kPlaying, kStopped };

    CSound() = default;
    virtual ~CSound();
    // Stops the buffer; the position is kept.
    virtual void Stop();

    // Starts from the beginning with a volume and a pan. A lost buffer is
    // restored (a bounded number of tries) and filled again first.
    int Play(int priority, bool looping, int volume, int pan);
    int SetVolume(int volume);
    int SetPan(int pan);
    Status GetStatus() const;
    void Rewind();
    // Rewinds, and plays again only when looping.
    void Restart(bool looping);
    // One step of a fade-out; returns the new volume.
    int FadeStep();
    // Drops the buffer and the wave data.
    void ReleaseContents();

    // Takes a parsed sample into a new buffer; false when the device refuses it.
    bool Attach(CWaveData* wave, uint32_t flags);

    bool HasBuffer() const { return m_buffer != nullptr; }
    uint32_t BufferSize() const { return m_bufferSize; }
    int CurrentVolume() const { return m_currentVolume; }
    platform::sound::SoundBuffer* Buffer() const { return m_buffer; }

private:
    void Fill();

    platform::sound::SoundBuffer* m_buffer = nullptr;
    uint32_t m_bufferSize = 0;
    CWaveData* m_wave = nullptr;
    uint32_t m_flags = 0;
    uint32_t m_restartPosition = 0;
    int32_t m_currentVolume = -10000;
    int32_t m_fadeStep = -1000;
};

// The effects' device and the path prefix put before every file name. Sound
// files are read through the resource manager handed in (none: Create loads
// nothing).
class CSoundOutput {
public:
    explicit CSoundOutput(CStreamManagerInterface* resources) : m_resources(resources) {}
    ~CSoundOutput();
    CSoundOutput(const CSoundOutput&) = delete;
    CSoundOutput& operator=(const CSoundOutput&) = delete;

    // Joins the sound device; negative when it cannot be opened.
    int Initialize(HWND window, int cooperationLevel, const char* prefix);
    // Loads prefix + name through the resource manager into the sound.
    int Create(CSound* sound, const char* name, uint32_t flags);
    // The same from bytes already read.
    int CreateFromBytes(CSound* sound, std::vector<uint8_t> bytes, uint32_t flags);
    bool Ready() const { return m_joined; }

private:
    CStreamManagerInterface* m_resources;
    bool m_joined = false;
    std::string m_prefix;
};

// FadeStep's rule for a volume and a step: the result never rises above
// 'volume', never falls below -10000, and a result below -5000 from a volume
// at or above -6000 becomes -6000.
int NextFadeVolume(int volume, int step);
