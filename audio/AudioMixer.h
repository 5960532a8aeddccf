// The music mixer: four named track slots streamed into the music device.
// The mixing step runs on the device's thread under the device lock; every
// operation below takes the same lock around what it reads or changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/PlatformTypes.h"

class CMusicStream;
class CAudioDevice;

constexpr int kMusicSlots = 4;
constexpr int kMusicNameChars = 64;

struct sMusicSlot_t {
    int32_t type = 0;  // 2 WAV/AIFF, 5 Ogg Vorbis
    std::unique_ptr<CMusicStream> stream;
    char name[kMusicNameChars + 1] = {};
    int32_t fade = 0;  // 0 none, 1 fading out, 2 fading in
    int32_t fadeStep = 0;
    int32_t fadeSteps = 0;
    int32_t active = 0;
    int32_t loops = 0;
};

class CAudioMixer {
public:
    explicit CAudioMixer(const char* folder);
    virtual ~CAudioMixer();

    // The fill callback: one step over 'bytes' of S16 stereo.
    static void MixStep(void* mixer, uint8_t* stream, int bytes);

    std::string folder;
    sMusicSlot_t* slots[kMusicSlots] = {};
    int32_t musicVolume = 128;
    int32_t msPerStep = 185;
};

// The mixer's operations (all do nothing, or answer false, until OpenMixer).
bool OpenMixer(HWND window, const char* folder);
void CloseMixer();
void PlayMusicFile(const char* name, int fadeMs, int level, int loops);
bool IsMusicPlaying(const char* name);
void FadeOutMusicFile(const char* name, int ms);
void FadeOutAllMusic(int ms);
void RestartAllMusic(int fadeMs);
void PauseAllMusic();
void ResumeAllMusic();
// Level 0..128; other values are refused.
void SetMusicVolume(int level);

// What the tests and the facade may read: the last error text, the volume,
// a track's state by name (-1 when absent).
const std::string& MixerError();
int MixerVolume();
int MixerMsPerStep();
int MixerTrackVolume(const char* name);
bool MixerTrackActive(const char* name);
bool MixerIsOpen();
