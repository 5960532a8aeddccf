// MIDI playback for the engine's MIDI calls, through FluidSynth.
//
// The synthesiser never opens an audio driver of its own: it is rendered in
// the sound device's callback, and its file player is timed by the samples
// rendered, so MIDI stays in step with everything else on the one output.
// The sound font is ENGINE_SOUNDFONT, else Debian's default-GM.sf2, else
// TimGM6mb.sf2. Built without FluidSynth, or with no sound font installed,
// every call succeeds and nothing sounds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/midi/MidiFile.h"

namespace platform::midi {

class MidiPlayer {
public:
    MidiPlayer();
    ~MidiPlayer();
    MidiPlayer(const MidiPlayer&) = delete;
    MidiPlayer& operator=(const MidiPlayer&) = delete;

    // Opens the synthesiser and joins the sound device. True also when MIDI
    // is silent (no FluidSynth, no sound font); false when the device is missing.
    bool Open();
    void Close();
    // True when notes can actually sound.
    bool Audible() const;
    // Loads a file; false when it cannot be read or is not a whole MIDI file.
    bool Load(const char* path);
    // Plays the loaded file from its start, once or endlessly. A loop is
    // handed to the player only once its first callback has read the file;
    // a file it could not read is stopped there.
    bool Play(bool looping);
    // Stops and silences every note.
    void Stop();
    bool IsPlaying() const;
    // Gain 1 / max(1, distance) and a pan of x / max(1, distance) (-1 left .. 1 right).
    void SetPosition(float x, float y, float z);

    // What is missing for audible MIDI ("" when nothing is).
    static std::string Missing();
    // The sound font path that would be used, or "".
    static std::string SoundFontPath();

private:
    struct Impl;
    Impl* m_impl;
};

}  // namespace platform::midi
