// Sound files written by our own tools and tests: 16- or 8-bit PCM WAV,
// stereo Ogg Vorbis through libvorbisenc, and type-0 standard MIDI files.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace soundfiles {

// A RIFF WAVE file around little-endian PCM bytes.
std::vector<uint8_t> WavFile(const std::vector<uint8_t>& pcm, int channels, int rate, int bits);

// A stereo Ogg Vorbis file of 'frames' frames at 'rate'; both channels carry
// sample(frame), in -1..1. 'quality' is libvorbisenc's VBR quality.
std::vector<uint8_t> OggVorbisFile(int rate, int frames, float quality, int serial,
                                   const std::function<float(int frame)>& sample);

// A type-0 MIDI file at 96 ticks per beat holding one track's events.
std::vector<uint8_t> MidiFile(const std::vector<uint8_t>& trackEvents);

}  // namespace soundfiles
