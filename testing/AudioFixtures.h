// Sound files the tests, the benchmarks and the fuzz seeds make for
// themselves: WAV and AIFF of DC, sine or square waves, Ogg Vorbis through libvorbisenc, standard MIDI files, the
// two sound-table forms and a few MP3 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

enum class Wave { Dc, Sine, Square };

struct Pcm {
    int rate = 44100;
    int channels = 1;
    int bits = 16;
    int frames = 4410;
    Wave wave = Wave::Dc;
    int amplitude = 10000;  // in 16-bit units
    double frequency = 441;
    // How MakeWav writes the samples: 32-bit floats (bits 32) and/or with an
    // extensible format block.
    bool isFloat = false;
    bool extensible = false;
};

// Samples of 'pcm' as little-endian bytes: 8-bit unsigned, 16-, 24- or
// 32-bit signed (the 16-bit value in the top bits), or 32-bit floats
// (value / 32768); every form carries the same 16-bit samples exactly.
std::vector<uint8_t> PcmBytes(const Pcm& pcm);
std::vector<uint8_t> MakeWav(const Pcm& pcm);
std::vector<uint8_t> MakeAiff(const Pcm& pcm);
// An Ogg Vorbis file of a sine (or silence with amplitude 0), stereo.
std::vector<uint8_t> MakeOgg(int rate, double seconds, double frequency, double amplitude);
// A type-0 MIDI file: one note on channel 0 held for 'ticks' (96 per beat at 120 bpm).
std::vector<uint8_t> MakeMidi(int note = 60, int ticks = 192);
std::vector<uint8_t> Mp3Bytes();

// music.cfg: blocks (key, name, width, names) in the order given.
struct CfgBlock {
    std::string key;
    std::string name;
    int width = 1;
    std::vector<std::string> names;
};
std::vector<uint8_t> MakeCfg(const std::vector<CfgBlock>& blocks, bool endMarker = true);
// music.ini: sections of "number=value" lines.
std::string MakeIni(const std::vector<std::pair<std::string, std::vector<std::string>>>& sections);

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteFile(const std::string& path, const std::string& text);
std::vector<uint8_t> ReadFile(const std::string& path);

void PutU16(std::vector<uint8_t>& out, uint32_t v);
void PutU32(std::vector<uint8_t>& out, uint32_t v);
void PutText(std::vector<uint8_t>& out, const char* text);

}  // namespace fixtures
