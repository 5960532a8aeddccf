// Sound files written by our own tools and tests: WAV of integer or float
// samples with a plain or an extensible format block,
// stereo Ogg Vorbis through libvorbisenc, and type-0 standard MIDI files.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace soundfiles {

// What a WAV file's format block says its samples are: integers (tag 1) or
// IEEE floats (tag 3), in a plain 16-byte block or an extensible 40-byte one
// (tag 0xFFFE, the same kind as its sub-format GUID).
enum class WavForm { Pcm, Float, ExtensiblePcm, ExtensibleFloat };

// A RIFF WAVE file around little-endian samples of 'bits' bits each.
std::vector<uint8_t> WavFile(const std::vector<uint8_t>& samples, int channels, int rate, int bits,
                             WavForm form = WavForm::Pcm);

// A stereo Ogg Vorbis file of 'frames' frames at 'rate'; both channels carry
// sample(frame), in -1..1. 'quality' is libvorbisenc's VBR quality.
std::vector<uint8_t> OggVorbisFile(int rate, int frames, float quality, int serial,
                                   const std::function<float(int frame)>& sample);

// A type-0 MIDI file at 96 ticks per beat holding one track's events.
std::vector<uint8_t> MidiFile(const std::vector<uint8_t>& trackEvents);

}  // namespace soundfiles
