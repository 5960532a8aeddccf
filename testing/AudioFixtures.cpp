/*
 * Builds in-memory images of sound, config and ini files for tests, plus helpers that write them
 * to disk and read them back. A Pcm description drives SampleAt, which computes one sample per
 * frame, and PutSample, which encodes it in the requested width; PcmBytes repeats each sample over
 * every channel, and MakeWav and MakeAiff wrap those bytes in a container. The OGG and MIDI images
 * come from the soundfiles library, while the CFG, MP3 and INI images are assembled here.
 */
#include "testing/AudioFixtures.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "core/ByteOrder.h"
#include "tools/soundfiles/SoundFiles.h"

namespace fixtures {

void PutU16(std::vector<uint8_t>& out, uint32_t v) { AppendU16(out, static_cast<uint16_t>(v)); }

void PutU32(std::vector<uint8_t>& out, uint32_t v) { AppendU32(out, v); }

void PutText(std::vector<uint8_t>& out, const char* text) { out.insert(out.end(), text, text + std::strlen(text)); }

namespace {

// Example: with frequency 1 and rate 4, Square gives +amplitude for frames 0 and 1 and -amplitude
// for frames 2 and 3; Sine rounds to the nearest integer.
int SampleAt(const Pcm& pcm, int frame) {
    double t = static_cast<double>(frame) / pcm.rate;
    switch (pcm.wave) {
        case Wave::Dc: return pcm.amplitude;
        case Wave::Sine: return static_cast<int>(std::lround(pcm.amplitude * std::sin(2 * M_PI * pcm.frequency * t)));
        case Wave::Square: return std::fmod(t * pcm.frequency, 1.0) < 0.5 ? pcm.amplitude : -pcm.amplitude;
    }
    return 0;
}

void PutSample(std::vector<uint8_t>& out, const Pcm& pcm, int s) {
    // The sample is taken as 16 bits and sign-extended; for s = 0x1234 the 24-bit form writes 00
    // 34 12 and the 32-bit form 0x12340000, so each width keeps the 16-bit value in its top bits.
    const auto word = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(s)));
    if (pcm.isFloat) {
        const float f = static_cast<float>(static_cast<int16_t>(s)) / 32768.0f;
        uint32_t raw;
        std::memcpy(&raw, &f, sizeof raw);
        PutU32(out, raw);
    } else if (pcm.bits == 8) {
        // 8-bit data is unsigned: -32768 becomes 0 and 32767 becomes 255.
        out.push_back(static_cast<uint8_t>((s >> 8) + 128));
    } else if (pcm.bits == 24) {
        const uint32_t v = word << 8;
        for (int i = 0; i < 3; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    } else if (pcm.bits == 32) {
        PutU32(out, word << 16);
    } else {
        PutU16(out, word);
    }
}

}  // namespace

std::vector<uint8_t> PcmBytes(const Pcm& pcm) {
    std::vector<uint8_t> out;
    for (int f = 0; f < pcm.frames; ++f) {
        int s = SampleAt(pcm, f);
        for (int c = 0; c < pcm.channels; ++c) PutSample(out, pcm, s);
    }
    return out;
}

std::vector<uint8_t> MakeWav(const Pcm& pcm) {
    using soundfiles::WavForm;
    const WavForm form = pcm.isFloat ? (pcm.extensible ? WavForm::ExtensibleFloat : WavForm::Float)
                                     : (pcm.extensible ? WavForm::ExtensiblePcm : WavForm::Pcm);
    // Float data is always declared as 32 bits, whatever pcm.bits holds.
    return soundfiles::WavFile(PcmBytes(pcm), pcm.channels, pcm.rate, pcm.isFloat ? 32 : pcm.bits, form);
}

std::vector<uint8_t> MakeAiff(const Pcm& pcm) {
    std::vector<uint8_t> le = PcmBytes(pcm);
    std::vector<uint8_t> data;
    // AIFF stores samples big-endian and signed, so 16-bit pairs are swapped, and for other widths
    // each byte has its top bit flipped, which turns the 8-bit offset values back into signed
    // ones.
    if (pcm.bits == 16) {
        for (size_t i = 0; i + 1 < le.size(); i += 2) {
            data.push_back(le[i + 1]);
            data.push_back(le[i]);
        }
    } else {
        for (uint8_t b : le) data.push_back(static_cast<uint8_t>(b ^ 0x80));
    }
    std::vector<uint8_t> comm;
    AppendU16BE(comm, pcm.channels);
    AppendU32BE(comm, pcm.frames);
    AppendU16BE(comm, pcm.bits);
    // 80-bit extended rate.
    int exponent = 0;
    // The exponent is the index of the rate's top bit: 44100 gives 15, a stored exponent of 16398
    // and a mantissa of 44100 shifted left by 48, whose top bit lands on bit 63.
    for (uint32_t r = static_cast<uint32_t>(pcm.rate); r > 1; r >>= 1) ++exponent;
    AppendU16BE(comm, 16383 + exponent);
    uint64_t mantissa = static_cast<uint64_t>(pcm.rate) << (63 - exponent);
    AppendU32BE(comm, static_cast<uint32_t>(mantissa >> 32));
    AppendU32BE(comm, static_cast<uint32_t>(mantissa));
    std::vector<uint8_t> out;
    PutText(out, "FORM");
    // The FORM size counts the AIFF tag, the COMM header and body, the SSND header, its two zero
    // words and the sample bytes.
    AppendU32BE(out, static_cast<uint32_t>(4 + 8 + comm.size() + 8 + 8 + data.size()));
    PutText(out, "AIFFCOMM");
    AppendU32BE(out, static_cast<uint32_t>(comm.size()));
    out.insert(out.end(), comm.begin(), comm.end());
    PutText(out, "SSND");
    AppendU32BE(out, static_cast<uint32_t>(8 + data.size()));
    AppendU32BE(out, 0);
    AppendU32BE(out, 0);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> MakeOgg(int rate, double seconds, double frequency, double amplitude) {
    return soundfiles::OggVorbisFile(rate, static_cast<int>(rate * seconds), 0.4f, 12345, [&](int frame) {
        return static_cast<float>(amplitude * std::sin(2 * M_PI * frequency * frame / rate));
    });
}

std::vector<uint8_t> MakeMidi(int note, int ticks) {
    std::vector<uint8_t> track = {0x00, 0xC0, 0x00,  // program 0
                                  0x00, 0x90, static_cast<uint8_t>(note), 0x7F};
    // Delta time as a variable-length number.
    std::vector<uint8_t> delta;
    // Example: 200 ticks become 0x81 0x48: the low seven bits go last and each earlier byte
    // carries the 0x80 continuation flag; 0 ticks give a single 0x00.
    uint32_t t = static_cast<uint32_t>(ticks);
    delta.insert(delta.begin(), static_cast<uint8_t>(t & 0x7F));
    while (t >>= 7) delta.insert(delta.begin(), static_cast<uint8_t>((t & 0x7F) | 0x80));
    track.insert(track.end(), delta.begin(), delta.end());
    for (uint8_t b : {0x80, note, 0x40, 0x00, 0xFF, 0x2F, 0x00}) track.push_back(static_cast<uint8_t>(b));
    return soundfiles::MidiFile(track);
}

std::vector<uint8_t> Mp3Bytes() {
    std::vector<uint8_t> out;
    PutText(out, "ID3");
    for (uint8_t b : {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}) out.push_back(b);
    // Each of the four frames is 4 header bytes plus 413 zero bytes, after a 10-byte tag, 1678
    // bytes in all.
    for (int frame = 0; frame < 4; ++frame) {
        for (uint8_t b : {0xFF, 0xFB, 0x90, 0x64}) out.push_back(b);
        out.insert(out.end(), 413, 0);
    }
    return out;
}

std::vector<uint8_t> MakeCfg(const std::vector<CfgBlock>& blocks, bool endMarker) {
    std::vector<uint8_t> out;
    PutText(out, "CFG ");
    out.insert(out.end(), 20, 0);
    for (const CfgBlock& b : blocks) {
        // Example: 5 names at width 2 give 3 rows of 2 entries, the last one empty, and a block
        // size of 32 + 6 * 16 = 128, the 32 being key, size, name, width and count.
        size_t count = (b.names.size() + b.width - 1) / b.width;
        uint32_t size = static_cast<uint32_t>(32 + count * b.width * 16);
        char key[4] = {};
        std::memcpy(key, b.key.data(), std::min<size_t>(4, b.key.size()));
        out.insert(out.end(), key, key + 4);
        PutU32(out, size);
        char name[16] = {};
        // Names and entries keep at most 15 characters, so each 16-byte field ends in a zero.
        std::memcpy(name, b.name.data(), std::min<size_t>(15, b.name.size()));
        out.insert(out.end(), name, name + 16);
        PutU32(out, b.width);
        PutU32(out, static_cast<uint32_t>(count));
        for (size_t i = 0; i < count * b.width; ++i) {
            char entry[16] = {};
            if (i < b.names.size()) std::memcpy(entry, b.names[i].data(), std::min<size_t>(15, b.names[i].size()));
            out.insert(out.end(), entry, entry + 16);
        }
    }
    if (endMarker) {
        PutText(out, "end");
        out.push_back(0);
        PutU32(out, 0);
    }
    return out;
}

std::string MakeIni(const std::vector<std::pair<std::string, std::vector<std::string>>>& sections) {
    std::string out;
    for (const auto& [name, lines] : sections) {
        out += "[" + name + "]\n";
        for (const std::string& line : lines) out += line + "\n";
    }
    return out;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const std::string& path, const std::string& text) {
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    // A file that cannot be opened reads as an empty vector.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fixtures
