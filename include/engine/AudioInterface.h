// The audio service as the host sees it: sound effects chosen by category and
// number (plain or placed by position), up to four streamed music tracks and
// MIDI music. The host calls these slots by position; the order is binding.
// Positions are map units: (x0, y0) the listener, (x1, y1) the source.
#pragma once

struct sSoundSlot_t;

class CAudioInterface {
public:
    // Slot 0.
    virtual ~CAudioInterface() {}
    // Slots 1 to 3: addresses of module-wide values (3; 0; three values, the
    // third the timer's tick counter).
    virtual int* GetAudioConstant() = 0;
    virtual int* GetAudioWord() = 0;
    virtual int* GetTimerState() = 0;
    // Slot 4: called regularly by the host; fades stopped sounds out.
    virtual void TimerHandler() = 0;
    // Slots 5 to 8: music tracks.
    virtual void PlayMusic(int category, int index, bool looping) = 0;
    virtual void StopMusic(int category, int index) = 0;
    virtual bool MusicPlaying(int category, int index) = 0;
    virtual void StopAllMusic() = 0;
    // Slots 9 to 13: sound effects.
    virtual void Play(int category, int index, int owner, bool looping, int ignored1, int ignored2,
                      int ignored3) = 0;
    virtual void PlayEx(int category, int index, int owner, int x0, int x1, int y0, int y1, int ignored1,
                        int ignored2, bool looping) = 0;
    virtual void SetPan(int category, int index, int owner, int x0, int x1, int y0, int y1) = 0;
    virtual int UpdateSoundPosition(sSoundSlot_t* slot, int x0, int x1, int y0, int y1) = 0;
    virtual void Stop(int category, int index, int owner) = 0;
    // Slots 14 to 16: MIDI files "<number>.mid" of the MIDI folder.
    virtual void PlayMidi(int number, bool looping, int xa, int ya, int xb, int yb) = 0;
    virtual void StopMidi(int number) = 0;
    virtual void SetPositionMidi(int number, int xa, int ya, int xb, int yb) = 0;
    // Slots 17 to 22.
    virtual void ResumeAll() = 0;
    virtual void PauseAll() = 0;
    virtual void RestartAll() = 0;
    virtual void StopAll() = 0;
    virtual void SetAllVol() = 0;
    virtual void CompactSounds() = 0;
    // Slots 23 to 25: switches (the low byte of the argument).
    virtual void EnableMidi(int on) = 0;
    virtual void EnableSound(int on) = 0;
    virtual void EnableMusic(int on) = 0;
    // Slots 26 to 29: levels 0..100.
    virtual void SetVolumeSound(int volume) = 0;
    virtual int GetVolumeSound() = 0;
    virtual void SetVolumeMusic(int volume) = 0;
    virtual int GetVolumeMusic() = 0;
    // Slot 30: rebuilds the sound output; every loaded sound is dropped.
    virtual bool InitSound() = 0;
};
