/*
 * Builds complete sound files as byte vectors from data the caller supplies. WavFile and MidiFile
 * write fixed headers and then copy the given bytes unchanged. OggVorbisFile drives a
 * VorbisEncoder, which holds the libvorbisenc and libogg state for one stream. It asks the
 * caller's function for each frame and appends every finished Ogg page. PutText and PutPage are
 * the shared helpers that append raw characters and whole pages.
 */
#include "SoundFiles.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

#include "core/ByteOrder.h"

namespace soundfiles {

namespace {

// Appends the characters up to, but not including, the terminating zero.
void PutText(std::vector<uint8_t>& out, const char* text) {
    while (*text) out.push_back(static_cast<uint8_t>(*text++));
}

// libvorbisenc's encoder state for one stream, released on every path.
struct VorbisEncoder {
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;

    // Sets up a two-channel VBR encoder, in dependency order: dsp needs info and block needs dsp.
    VorbisEncoder(int rate, float quality, int serial) {
        vorbis_info_init(&info);
        vorbis_encode_init_vbr(&info, 2, rate, quality);
        vorbis_comment_init(&comment);
        vorbis_analysis_init(&dsp, &info);
        vorbis_block_init(&dsp, &block);
        ogg_stream_init(&stream, serial);
    }
    // Clears everything in the reverse order of setup.
    ~VorbisEncoder() {
        ogg_stream_clear(&stream);
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
    // Copying is deleted so the library state is cleared only once.
    VorbisEncoder(const VorbisEncoder&) = delete;
    VorbisEncoder& operator=(const VorbisEncoder&) = delete;
};

// A page is written as its header bytes followed by its body bytes.
void PutPage(std::vector<uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<uint8_t> WavFile(const std::vector<uint8_t>& samples, int channels, int rate, int bits, WavForm form) {
    const bool extensible = form == WavForm::ExtensiblePcm || form == WavForm::ExtensibleFloat;
    const uint16_t kind = form == WavForm::Float || form == WavForm::ExtensibleFloat ? 3 : 1;
    const uint32_t formatBytes = extensible ? 40 : 16;
    std::vector<uint8_t> out;
    PutText(out, "RIFF");
    // The RIFF size counts everything after its own field: "WAVE", the 8-byte fmt chunk header,
    // the format block, the 8-byte data chunk header and the samples. For 1000 sample bytes in a
    // plain block this gives 4+8+16+8+1000 = 1036.
    AppendU32(out, static_cast<uint32_t>(4 + 8 + formatBytes + 8 + samples.size()));
    PutText(out, "WAVEfmt ");
    AppendU32(out, formatBytes);
    AppendU16(out, extensible ? 0xFFFE : kind);
    AppendU16(out, channels);
    AppendU32(out, rate);
    // Byte rate and block align; for 16-bit stereo at 44100 these are 176400 and 4.
    AppendU32(out, rate * channels * bits / 8);
    AppendU16(out, channels * bits / 8);
    AppendU16(out, bits);
    // The 22 extra bytes fill out the 40-byte block: 40 − 16 − 2 for the count field itself.
    if (extensible) {
        AppendU16(out, 22);    // extra bytes
        AppendU16(out, bits);  // valid bits
        // Speakers: front centre for mono, else front left, right and on.
        AppendU32(out, channels == 1 ? 0x4 : (1u << channels) - 1);
        // The sub-format GUID {kind-0000-0010-8000-00AA00389B71}.
        AppendU32(out, kind);
        for (uint8_t b : {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) out.push_back(b);
    }
    PutText(out, "data");
    AppendU32(out, static_cast<uint32_t>(samples.size()));
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

std::vector<uint8_t> OggVorbisFile(int rate, int frames, float quality, int serial,
                                   const std::function<float(int frame)>& sample) {
    VorbisEncoder enc(rate, quality, serial);
    std::vector<uint8_t> out;
    ogg_packet header, comment, code;
    // The three header packets go in first and are flushed, so the audio starts on a fresh page.
    vorbis_analysis_headerout(&enc.dsp, &enc.comment, &header, &comment, &code);
    ogg_stream_packetin(&enc.stream, &header);
    ogg_stream_packetin(&enc.stream, &comment);
    ogg_stream_packetin(&enc.stream, &code);
    ogg_page page;
    while (ogg_stream_flush(&enc.stream, &page)) PutPage(out, page);
    int done = 0;
    bool eos = false;
    while (!eos) {
        // Feeds at most 1024 frames per pass; once done reaches frames, n is 0 and the encoder is
        // told the stream has ended.
        int n = std::min(1024, frames - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&enc.dsp, n);
            // Both channels get the same value, and sample is called once per frame with its
            // absolute index.
            for (int i = 0; i < n; ++i) buffer[0][i] = buffer[1][i] = sample(done + i);
            vorbis_analysis_wrote(&enc.dsp, n);
            done += n;
        } else {
            vorbis_analysis_wrote(&enc.dsp, 0);  // end of stream
        }
        // Drains every block the encoder has ready, turning each into packets and then into full
        // pages.
        while (vorbis_analysis_blockout(&enc.dsp, &enc.block) == 1) {
            vorbis_analysis(&enc.block, nullptr);
            vorbis_bitrate_addblock(&enc.block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&enc.dsp, &packet)) {
                ogg_stream_packetin(&enc.stream, &packet);
                while (ogg_stream_pageout(&enc.stream, &page)) {
                    PutPage(out, page);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
        // After end of stream, if no end-of-stream page has come out yet, the rest is flushed into
        // pages. The outer loop stops only once a page marked end-of-stream has been written.
        if (n <= 0 && !eos) {
            while (ogg_stream_flush(&enc.stream, &page)) {
                PutPage(out, page);
                if (ogg_page_eos(&page)) eos = true;
            }
        }
    }
    return out;
}

std::vector<uint8_t> MidiFile(const std::vector<uint8_t>& trackEvents) {
    std::vector<uint8_t> out;
    PutText(out, "MThd");
    // Chunk lengths and fields are big-endian here; the header chunk body is 6 bytes.
    AppendU32BE(out, 6);
    AppendU16BE(out, 0);   // type 0
    AppendU16BE(out, 1);   // one track
    AppendU16BE(out, 96);  // ticks per beat
    PutText(out, "MTrk");
    // The track length is the byte count of the events, which are copied unchanged.
    AppendU32BE(out, static_cast<uint32_t>(trackEvents.size()));
    out.insert(out.end(), trackEvents.begin(), trackEvents.end());
    return out;
}

}  // namespace soundfiles
