// A whole sound file in memory: RIFF WAVE or AIFF, PCM only.
//
// RIFF: "RIFF" size "WAVE", then chunks { id[4], size u32, data, pad to even }.
// "fmt " must hold at least 16 bytes; a non-PCM tag's extra bytes are read
// only inside the chunk. The "data" size is clamped to the bytes the file has
// and to whole frames. AIFF: "FORM" size "AIFF" with "COMM" (channels, frames,
// bits, 80-bit rate) and "SSND" (offset, block size, big-endian samples),
// turned into little-endian PCM. Every chunk walk advances and stays inside
// the file. Formats the sound buffers cannot take (8 or 16 bits, 1 or 2
// channels, 100..200,000 Hz) are refused.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sound/SoundDevice.h"

class CWaveData {
public:
    // Parses 'bytes' (taken over); false for anything but a playable PCM file.
    bool Parse(std::vector<uint8_t> bytes);

    const platform::sound::WaveFormat& Format() const { return m_format; }
    // The PCM data: little-endian, 8-bit unsigned or 16-bit signed.
    const uint8_t* Data() const { return m_pcm.empty() ? m_file.data() + m_dataOffset : m_pcm.data(); }
    uint32_t DataSize() const { return m_dataSize; }
    // The format tag and extra bytes of the file's format block.
    uint16_t FormatTag() const { return m_tag; }
    const std::vector<uint8_t>& Extra() const { return m_extra; }

private:
    bool ParseRiff();
    bool ParseAiff();
    bool Finish(uint64_t available);

    std::vector<uint8_t> m_file;
    std::vector<uint8_t> m_pcm;  // converted AIFF samples
    std::vector<uint8_t> m_extra;
    platform::sound::WaveFormat m_format;
    uint16_t m_tag = 0;
    uint64_t m_dataOffset = 0;
    uint32_t m_dataSize = 0;
};
