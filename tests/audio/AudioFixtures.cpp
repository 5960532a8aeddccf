/*
 * Builds test media as bytes in memory and moves them to and from disk. SampleAt defines one
 * waveform per Pcm description, and PcmBytes turns it into interleaved samples; MakeWav wraps
 * these little-endian, while MakeAiff swaps them to big-endian. MakeOgg encodes a stereo sine with
 * libvorbis, and MakeMidi builds a one-note file. MakeCfg, MakeIni and Mp3Bytes produce the table
 * and container formats. The little-endian writers are shared outside this file; the big-endian
 * ones serve only AIFF and MIDI.
 */
#include "audio/AudioFixtures.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace fixtures {

// Writes the low byte first and keeps only 16 bits, so PutU32 passes each half separately.
void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

void PutText(std::vector<uint8_t>& out, const char* text) { out.insert(out.end(), text, text + std::strlen(text)); }

namespace {

void PutU16BE(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
void PutU32BE(std::vector<uint8_t>& out, uint32_t v) {
    PutU16BE(out, v >> 16);
    PutU16BE(out, v & 0xFFFF);
}

// Time is frame / rate. For the square wave at 441 Hz and 44100 Hz, fmod(f / 100, 1) < 0.5, so
// frames 0–49 of each 100 are positive and 50–99 negative.
int SampleAt(const Pcm& pcm, int frame) {
    double t = static_cast<double>(frame) / pcm.rate;
    switch (pcm.wave) {
        case Wave::Dc: return pcm.amplitude;
        case Wave::Sine: return static_cast<int>(std::lround(pcm.amplitude * std::sin(2 * M_PI * pcm.frequency * t)));
        case Wave::Square: return std::fmod(t * pcm.frequency, 1.0) < 0.5 ? pcm.amplitude : -pcm.amplitude;
    }
    // Reached only for a value outside the three enumerators.
    return 0;
}

}  // namespace

// Every channel of a frame gets the same sample. The output size is frames × channels × bits / 8.
std::vector<uint8_t> PcmBytes(const Pcm& pcm) {
    std::vector<uint8_t> out;
    for (int f = 0; f < pcm.frames; ++f) {
        int s = SampleAt(pcm, f);
        for (int c = 0; c < pcm.channels; ++c) {
            // 8-bit samples are unsigned: the high byte is offset by 128, so 10000 becomes 39 +
            // 128 = 167.
            if (pcm.bits == 8) out.push_back(static_cast<uint8_t>((s >> 8) + 128));
            else PutU16(out, static_cast<uint16_t>(static_cast<int16_t>(s)));
        }
    }
    return out;
}

std::vector<uint8_t> MakeWav(const Pcm& pcm) {
    std::vector<uint8_t> data = PcmBytes(pcm);
    std::vector<uint8_t> out;
    PutText(out, "RIFF");
    // The RIFF size counts everything after its first 8 bytes: "WAVE" (4), the fmt chunk (8 + 16)
    // and the data chunk header (8), which gives 36 plus the data.
    PutU32(out, static_cast<uint32_t>(36 + data.size()));
    PutText(out, "WAVEfmt ");
    PutU32(out, 16);
    PutU16(out, 1);
    PutU16(out, pcm.channels);
    PutU32(out, pcm.rate);
    PutU32(out, pcm.rate * pcm.channels * pcm.bits / 8);
    PutU16(out, pcm.channels * pcm.bits / 8);
    PutU16(out, pcm.bits);
    PutText(out, "data");
    PutU32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> MakeAiff(const Pcm& pcm) {
    std::vector<uint8_t> le = PcmBytes(pcm);
    std::vector<uint8_t> data;
    if (pcm.bits == 16) {
        for (size_t i = 0; i + 1 < le.size(); i += 2) {
            data.push_back(le[i + 1]);
            data.push_back(le[i]);
        }
    } else {
        // AIFF stores 8-bit samples signed, so flipping the top bit undoes the +128 offset.
        for (uint8_t b : le) data.push_back(static_cast<uint8_t>(b ^ 0x80));
    }
    std::vector<uint8_t> comm;
    PutU16BE(comm, pcm.channels);
    PutU32BE(comm, pcm.frames);
    PutU16BE(comm, pcm.bits);
    // 80-bit extended rate.
    int exponent = 0;
    // The exponent is floor(log2(rate)), and the mantissa puts the rate's top bit at bit 63. For
    // 44100 the top bit is 2^15, so 16398 is stored with 44100 << 48.
    for (uint32_t r = static_cast<uint32_t>(pcm.rate); r > 1; r >>= 1) ++exponent;
    PutU16BE(comm, 16383 + exponent);
    uint64_t mantissa = static_cast<uint64_t>(pcm.rate) << (63 - exponent);
    PutU32BE(comm, static_cast<uint32_t>(mantissa >> 32));
    PutU32BE(comm, static_cast<uint32_t>(mantissa));
    std::vector<uint8_t> out;
    PutText(out, "FORM");
    // "AIFF" (4), COMM's header (8) and body, SSND's header (8), its offset and block size (8),
    // and then the samples.
    PutU32BE(out, static_cast<uint32_t>(4 + 8 + comm.size() + 8 + 8 + data.size()));
    PutText(out, "AIFFCOMM");
    PutU32BE(out, static_cast<uint32_t>(comm.size()));
    out.insert(out.end(), comm.begin(), comm.end());
    PutText(out, "SSND");
    PutU32BE(out, static_cast<uint32_t>(8 + data.size()));
    PutU32BE(out, 0);
    PutU32BE(out, 0);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> MakeOgg(int rate, double seconds, double frequency, double amplitude) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    // Two channels at quality 0.4; both channels get the same float sine, with 1.0 as full scale.
    vorbis_encode_init_vbr(&vi, 2, rate, 0.4f);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 12345);
    std::vector<uint8_t> out;
    auto putPage = [&](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, comment, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &code);
    ogg_page page;
    while (ogg_stream_flush(&os, &page)) putPage(page);
    const int total = static_cast<int>(rate * seconds);
    int done = 0;
    bool eos = false;
    while (!eos) {
        // Audio is fed 1024 frames at a time; once all rate × seconds frames are in, n drops to
        // zero or below and a write of 0 marks the end of the stream.
        int n = std::min(1024, total - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, n);
            for (int i = 0; i < n; ++i) {
                float v = static_cast<float>(amplitude * std::sin(2 * M_PI * frequency * (done + i) / rate));
                buffer[0][i] = v;
                buffer[1][i] = v;
            }
            vorbis_analysis_wrote(&vd, n);
            done += n;
        } else {
            vorbis_analysis_wrote(&vd, 0);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page)) {
                    putPage(page);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
        // Pages left behind after the end is marked are flushed until the page carrying
        // end-of-stream is written, which ends the loop.
        if (n <= 0 && !eos) {
            while (ogg_stream_flush(&os, &page)) {
                putPage(page);
                if (ogg_page_eos(&page)) eos = true;
            }
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

// One track at 96 ticks per quarter: program 0, then a note-on at velocity 127, a note-off after
// 'ticks' and the end of the track.
std::vector<uint8_t> MakeMidi(int note, int ticks) {
    std::vector<uint8_t> track = {0x00, 0xC0, 0x00,  // program 0
                                  0x00, 0x90, static_cast<uint8_t>(note), 0x7F};
    // Delta time as a variable-length number.
    std::vector<uint8_t> delta;
    uint32_t t = static_cast<uint32_t>(ticks);
    delta.insert(delta.begin(), static_cast<uint8_t>(t & 0x7F));
    while (t >>= 7) delta.insert(delta.begin(), static_cast<uint8_t>((t & 0x7F) | 0x80));
    track.insert(track.end(), delta.begin(), delta.end());
    for (uint8_t b : {0x80, note, 0x40, 0x00, 0xFF, 0x2F, 0x00}) track.push_back(static_cast<uint8_t>(b));
    std::vector<uint8_t> out;
    PutText(out, "MThd");
    // Header length 6, format 0, one track, division 96.
    PutU32BE(out, 6);
    PutU16BE(out, 0);
    PutU16BE(out, 1);
    PutU16BE(out, 96);
    PutText(out, "MTrk");
    PutU32BE(out, static_cast<uint32_t>(track.size()));
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

std::vector<uint8_t> Mp3Bytes() {
    std::vector<uint8_t> out;
    PutText(out, "ID3");
    // An ID3 tag header whose size bytes are zero.
    for (uint8_t b : {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}) out.push_back(b);
    // Four frames of a 4-byte header plus 413 zero bytes each, so the whole stream is 3 + 7 + 4 ×
    // 417 = 1678 bytes.
    for (int frame = 0; frame < 4; ++frame) {
        for (uint8_t b : {0xFF, 0xFB, 0x90, 0x64}) out.push_back(b);
        out.insert(out.end(), 413, 0);
    }
    return out;
}

std::vector<uint8_t> MakeCfg(const std::vector<CfgBlock>& blocks, bool endMarker) {
    std::vector<uint8_t> out;
    PutText(out, "CFG ");
    // A 4-byte magic and 20 zero bytes come before the blocks.
    out.insert(out.end(), 20, 0);
    for (const CfgBlock& b : blocks) {
        // Rows round up: 5 names at width 2 give 3 rows and 6 entries, the last left empty. The
        // size is 32 + 6 × 16 = 128, where 32 covers key, size, name, width and count.
        size_t count = (b.names.size() + b.width - 1) / b.width;
        uint32_t size = static_cast<uint32_t>(32 + count * b.width * 16);
        char key[4] = {};
        std::memcpy(key, b.key.data(), std::min<size_t>(4, b.key.size()));
        out.insert(out.end(), key, key + 4);
        PutU32(out, size);
        char name[16] = {};
        // Names keep at most 15 characters, so each 16-byte field ends with a NUL.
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
    // The marker is "end" plus a NUL, followed by a zero size.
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
    // Parent folders are created first, so any path inside the client folder can be written
    // directly.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const std::string& path, const std::string& text) {
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file yields an empty vector, because the stream iterator starts at its end.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fixtures
