// The demo's sound: sample sounds written into the client folder, and a
// short script played during the frames (music, a source panning across the
// listener, an environment sound, a fade-out, MIDI).
#pragma once

#include <string>

class CAudioInterface;

// Writes ini\music.ini, effects in Data\Data1\music\default, two Ogg tracks in
// music\Background and music\midi\1.mid. False when a file cannot be written.
bool MakeSampleAudio(const std::string& clientFolder);

// Chooses the output before the engine opens it: headless runs use SDL's
// disk driver at real-time pace into <out>/audio.raw unless SDL_AUDIODRIVER
// is set; a real window plays aloud. Returns the raw file ("" when none).
std::string PrepareAudioOutput(const std::string& outFolder, bool realWindow);

// One step of the script at 'elapsed' seconds; call once per frame.
void RunAudioScript(CAudioInterface* audio, double elapsed);

// Turns the raw output into <out>/audio.wav; prints what it did.
void FinishAudioOutput(const std::string& rawFile, const std::string& outFolder);
