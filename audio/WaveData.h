// A whole sound file in memory: RIFF WAVE or AIFF, PCM or float samples.
//
// RIFF: "RIFF" size "WAVE", then chunks { id[4], size u32, data, pad to even }.
// "fmt " must hold at least 16 bytes; a non-PCM tag's extra bytes are read
// only inside the chunk. Format tag 1 (PCM: 8, 16, 24 or 32 bits), tag 3
// (IEEE float, 32 bits) and tag 0xFFFE (extensible, a 40-byte block whose
// sub-format GUID is PCM or IEEE float; its valid-bits and channel-mask
// fields are not needed) are read; every other tag (mu-law, ADPCM, ...) is
// refused. 24-bit, 32-bit and float samples are turned once, here, into the
// 16-bit samples the mixer plays: integers rounded, floats scaled by 32768,
// rounded and clipped (NaN is 0). More than two channels are refused.
// The "data" size is clamped to the bytes the file has and to whole frames.
// AIFF: "FORM" size "AIFF" with "COMM" (channels, frames, bits, 80-bit rate)
// and "SSND" (offset, block size, big-endian samples), turned into
// little-endian PCM. Every chunk walk advances and stays inside the file.
// Formats the sound buffers cannot take (8 or 16 bits after conversion, 1 or
// 2 channels, 100..200,000 Hz) are refused.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sound/SoundDevice.h"

class CWaveData {
public:
    // Parses 'bytes' (taken over); false for anything but a playable PCM file.
    bool Parse(std::vector<uint8_t> bytes);

    const platform::sound::WaveFormat& Format() const { return m_format; }
    // The PCM data: little-endian, 8-bit unsigned or 16-bit signed; Format()
    // describes it (tag 1), whatever the file held.
    const uint8_t* Data() const { return m_pcm.empty() ? m_file.data() + m_dataOffset : m_pcm.data(); }
    uint32_t DataSize() const { return m_dataSize; }
    // The format tag and extra bytes of the file's format block.
    uint16_t FormatTag() const { return m_tag; }
    const std::vector<uint8_t>& Extra() const { return m_extra; }

private:
    enum Encoding { kEncodingOther, kEncodingPcm, kEncodingFloat };

    bool ParseRiff();
    // How the samples of a "fmt " block of 'size' bytes are stored.
    Encoding SampleEncoding(const uint8_t* format, uint64_t size) const;
    // 24-bit, 32-bit and float samples of the data chunk into 16-bit m_pcm.
    bool Convert(uint64_t available);
    bool ParseAiff();
    bool Finish(uint64_t available);

    std::vector<uint8_t> m_file;
    std::vector<uint8_t> m_pcm;  // converted samples (AIFF, 24/32-bit, float)
    std::vector<uint8_t> m_extra;
    platform::sound::WaveFormat m_format;
    uint16_t m_tag = 0;
    Encoding m_encoding = kEncodingOther;
    uint64_t m_dataOffset = 0;
    uint32_t m_dataSize = 0;
};
