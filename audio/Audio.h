// The audio facade: sound table, sound effects in 60 slots, the music mixer
// and MIDI. Every slot is called on the host's thread; the slots and their
// lists are not locked.
//
// Uses: the resource manager (launcher settings, sound files), handed in by
// the root; without it the launcher settings keep their defaults and no
// sound file loads.
// The host names the client folder and the main window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/AudioConfig.h"
#include "audio/SoundOutput.h"
#include "core/RecentList.h"
#include "engine/AudioInterface.h"

class CStreamManagerInterface;
namespace platform::midi {
class MidiPlayer;
}

constexpr int kSoundSlots = 60;

// The three module-wide values of GetTimerState; the third counts timer ticks.
int* AudioTimerState();

// How a slot's volume and pan were last worked out, so a new sound level can
// apply the same model again.
enum eSoundModel { kModelPlain, kModelDistance, kModelUpdate, kModelEnvironment };

// A sound slot; a loaded one is linked in the loaded list by recent use.
struct sSoundSlot_t : sRecentLink_t<sSoundSlot_t> {
    CSound* sound = nullptr;
    bool stopping = false;
    bool restartMark = false;
    bool looping = false;
    sSoundSlot_t* nextStopping = nullptr;
    int32_t owner = -1;
    int32_t category = 0;
    int32_t index = 0;
    int32_t priority = 0;
    int32_t x = 0;
    int32_t y = 0;
    // Whether the slot holds a sound, kept apart from the host's owner id.
    bool loaded = false;
    eSoundModel model = kModelPlain;
    int32_t radius = 0;
    int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

class CAudio : public CAudioInterface {
public:
    explicit CAudio(CStreamManagerInterface* resources);
    ~CAudio() override;

    int* GetAudioConstant() override;
    int* GetAudioWord() override;
    int* GetTimerState() override;
    void TimerHandler() override;
    void PlayMusic(int category, int index, bool looping) override;
    void StopMusic(int category, int index) override;
    bool MusicPlaying(int category, int index) override;
    void StopAllMusic() override;
    void Play(int category, int index, int owner, bool looping, int, int, int) override;
    void PlayEx(int category, int index, int owner, int x0, int x1, int y0, int y1, int, int, bool looping) override;
    void SetPan(int category, int index, int owner, int x0, int x1, int y0, int y1) override;
    int UpdateSoundPosition(sSoundSlot_t* slot, int x0, int x1, int y0, int y1) override;
    void Stop(int category, int index, int owner) override;
    void PlayMidi(int number, bool looping, int xa, int ya, int xb, int yb) override;
    void StopMidi(int number) override;
    void SetPositionMidi(int number, int xa, int ya, int xb, int yb) override;
    void ResumeAll() override;
    void PauseAll() override;
    void RestartAll() override;
    void StopAll() override;
    void SetAllVol() override;
    void CompactSounds() override;
    void EnableMidi(int on) override;
    void EnableSound(int on) override;
    void EnableMusic(int on) override;
    void SetVolumeSound(int volume) override;
    int GetVolumeSound() override;
    void SetVolumeMusic(int volume) override;
    int GetVolumeMusic() override;
    bool InitSound() override;

    // For tests: state the host cannot see.
    bool SystemReady() const { return m_systemReady; }
    bool MusicReady() const { return m_musicReady; }
    bool MidiSwitch() const { return m_midiSwitch; }
    int LoadedBytes() const { return m_loadedBytes; }
    int ActiveCount() const { return m_activeCount; }
    int CurrentMidi() const { return m_currentMidi; }
    sSoundSlot_t* Slot(int i) { return &m_slots[i]; }
    sSoundSlot_t* LoadedHead() { return m_loaded.Newest(); }
    const sAudioConfigManager_t& Config() const { return *m_config; }
    void SetByteBudget(int bytes) { m_byteBudget = bytes; }
    platform::midi::MidiPlayer* Midi() { return m_midi.get(); }

    // The mixer level of a music volume 0..100 (one scale for every caller).
    static int MusicLevel(int volume);

private:
    bool SetUp();
    bool SetUpMidi();
    // Places the MIDI output at ((xa - xb) / 48, (ya - yb) / 24, 0).
    void PlaceMidi(int xa, int ya, int xb, int yb);
    // The table name of (category, index) if it is a safe, non-empty name.
    std::string SoundName(int category, int index, int* priority = nullptr) const;

    // Sound slots.
    void ReleaseSlot(sSoundSlot_t* slot);
    sSoundSlot_t* FindIdleSound(int category, int index, int x, int y);
    sSoundSlot_t* GetAudio(int category, int index, int owner);
    sSoundSlot_t* LoadSound(int category, int index, bool looping, int owner, int x, int y);
    sSoundSlot_t* TakeOver(int priority);
    void RemoveStopping(sSoundSlot_t* slot);
    void MarkStopping(sSoundSlot_t* slot, int owner);
    bool IsPlaying(const sSoundSlot_t* slot) const;
    bool IsOurLoadedSlot(const sSoundSlot_t* slot) const;
    void StartSlot(sSoundSlot_t* slot, int owner, bool looping, int volume, int pan);
    void ApplyModel(sSoundSlot_t* slot);

    CStreamManagerInterface* m_resources;
    std::unique_ptr<platform::midi::MidiPlayer> m_midi;
    bool m_midiSwitch = false;
    bool m_midi3D = false;
    bool m_systemReady = false;
    int32_t m_byteBudget = 4194304;
    int32_t m_loadedBytes = 0;
    std::unique_ptr<CSoundOutput> m_output;
    CRecentList<sSoundSlot_t> m_loaded;
    sSoundSlot_t* m_stoppingHead = nullptr;
    sSoundSlot_t* m_stoppingTail = nullptr;
    sSoundSlot_t m_slots[kSoundSlots];
    CSound m_sounds[kSoundSlots];
    int32_t m_soundLevel = 80;
    int32_t m_soundDecibels = -193;
    int32_t m_currentMidi = 0;
    std::unique_ptr<sAudioConfigManager_t> m_config;
    int32_t m_soundVolume = 80;
    int32_t m_musicVolume = 80;
    bool m_soundSwitch = true;
    bool m_musicReady = false;
    bool m_musicSwitch = false;
    int32_t m_activeCount = 0;
    std::string m_midiFolder;
};
