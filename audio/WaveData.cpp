/*
 * Parses a whole RIFF WAVE or AIFF file held in memory into a format block and a run of
 * little-endian 8- or 16-bit PCM bytes. Parse resets every field, checks the size and form tags,
 * then hands off to ParseRiff or ParseAiff. Both find their chunks through WalkChunks and both end
 * in Finish, which checks the format and trims the data to whole frames. 8- and 16-bit RIFF PCM
 * stays in m_file, with Data() pointing at m_dataOffset inside it; converted RIFF samples and all
 * AIFF samples are written into m_pcm, and m_dataOffset becomes 0.
 */
#include "audio/WaveData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/ByteOrder.h"

namespace {

// Refusing larger files in Parse keeps every offset small and lets Finish cast the data size to
// uint32_t without loss.
constexpr uint64_t kMaxSampleBytes = 256u * 1024 * 1024;

uint16_t ReadU16BE(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t ReadU32BE(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// The 80-bit IEEE extended rate of an AIFF COMM chunk; 0 when absurd.
double ReadExtended(const uint8_t* p) {
    // The top bit of byte 0 is the sign, the remaining 15 bits are the biased exponent, and the
    // 64-bit mantissa carries an explicit integer bit, so value = mantissa * 2^(exponent - 16383 -
    // 63).
    int exponent = ((p[0] & 0x7F) << 8) | p[1];
    uint64_t mantissa = (static_cast<uint64_t>(ReadU32BE(p + 2)) << 32) | ReadU32BE(p + 6);
    if (p[0] & 0x80 || exponent == 0 || exponent == 0x7FFF || mantissa == 0) return 0;
    // Example: 44,100 Hz is exponent 0x400E (16398) with mantissa 0xAC44 << 48; shift = 16398 -
    // 16383 - 63 = -48, leaving 0xAC44 = 44100.
    int shift = exponent - 16383 - 63;
    if (shift > 0) return 0;  // far beyond any audio rate
    return std::ldexp(static_cast<double>(mantissa), shift);
}

// Calls 'visit(id, offset, size)' for each chunk from 'start' to 'end'; the
// size is clamped to what the file holds. Stops when visit returns false.
template <typename Visit, typename Size>
void WalkChunks(const std::vector<uint8_t>& file, uint64_t start, uint64_t end, Size readSize, Visit visit) {
    uint64_t pos = start;
    // The end >= 8 test keeps end - 8 from wrapping, and a header is read only when all 8 of its
    // bytes lie before end.
    while (end >= 8 && pos <= end - 8) {
        const uint8_t* head = file.data() + pos;
        uint64_t size = readSize(head + 4);
        uint64_t body = pos + 8;
        // A chunk claiming more than the file holds is read as far as the file goes; its declared
        // size is still passed on and still used to step.
        uint64_t available = std::min<uint64_t>(size, end - body);
        if (!visit(head, body, available, size)) return;
        pos = body + size + (size & 1);  // always advances by at least 8
    }
}

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;
// An extensible format block: 40 bytes, the sub-format GUID from byte 24.
constexpr uint64_t kExtensibleBytes = 40;
// Every sub-format GUID of a plain tag is {tag-0000-0010-8000-00AA00389B71}:
// the tag in its first two bytes, then these.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

int16_t Clip16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// One sample of the forms the mixer cannot play, rounded (or clipped) to 16 bits.
int16_t FromInt24(const uint8_t* p) {
    // The three little-endian bytes fill the top of an int32, and the arithmetic shift back
    // sign-extends them; adding 128 before dropping 8 bits rounds. Example: 80 FF 7F gives
    // 8388480, and (8388480 + 128) >> 8 = 32768, which clips to 32767.
    const int32_t v = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                                           (static_cast<uint32_t>(p[2]) << 24)) >> 8;
    return Clip16((static_cast<int64_t>(v) + 128) >> 8);
}
int16_t FromInt32(const uint8_t* p) { return Clip16((static_cast<int64_t>(static_cast<int32_t>(ReadU32(p))) + 32768) >> 16); }
int16_t FromFloat(const uint8_t* p) {
    const uint32_t bits = ReadU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    if (std::isnan(f)) return 0;
    // NaN is caught first because converting it to an integer is undefined; 1.0 scales to 32768
    // and clips to 32767, while -1.0 gives -32768.
    return Clip16(static_cast<int64_t>(std::nearbyint(std::clamp(static_cast<double>(f), -2.0, 2.0) * 32768.0)));
}

}  // namespace

// Every field is reset first, so a failed parse leaves no format or data from an earlier call.
bool CWaveData::Parse(std::vector<uint8_t> bytes) {
    m_file = std::move(bytes);
    m_pcm.clear();
    m_encoding = kEncodingOther;
    m_extra.clear();
    m_dataSize = 0;
    if (m_file.size() < 12 || m_file.size() > kMaxSampleBytes) return false;
    if (std::memcmp(m_file.data(), "RIFF", 4) == 0 && std::memcmp(m_file.data() + 8, "WAVE", 4) == 0)
        return ParseRiff();
    if (std::memcmp(m_file.data(), "FORM", 4) == 0 && std::memcmp(m_file.data() + 8, "AIFF", 4) == 0)
        return ParseAiff();
    return false;
}

bool CWaveData::ParseRiff() {
    bool haveFormat = false;
    bool haveData = false;
    uint64_t available = 0;
    // Only the first "fmt " counts; a "data" before it is skipped, and the walk stops at the first
    // "data" after it.
    WalkChunks(m_file, 12, m_file.size(), ReadU32, [&](const uint8_t* head, uint64_t body, uint64_t got, uint64_t) {
        if (std::memcmp(head, "fmt ", 4) == 0 && !haveFormat) {
            // Ending the walk here leaves haveFormat false, so the file is refused.
            if (got < 16) return false;
            const uint8_t* f = m_file.data() + body;
            m_tag = ReadU16(f);
            m_format.formatTag = m_tag;
            m_format.channels = ReadU16(f + 2);
            m_format.samplesPerSec = ReadU32(f + 4);
            m_format.avgBytesPerSec = ReadU32(f + 8);
            m_format.blockAlign = ReadU16(f + 12);
            m_format.bitsPerSample = ReadU16(f + 14);
            if (m_tag != kTagPcm && got >= 18) {
                uint64_t extra = std::min<uint64_t>(ReadU16(f + 16), got - 18);  // stays inside fmt
                m_extra.assign(f + 18, f + 18 + extra);
            }
            m_encoding = SampleEncoding(f, got);
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0 && haveFormat) {
            m_dataOffset = body;
            available = got;
            haveData = true;
            return false;
        }
        return true;
    });
    if (!haveFormat || !haveData || m_encoding == kEncodingOther) return false;
    // The result is always described as PCM; FormatTag() still reports the file's own tag.
    m_format.formatTag = kTagPcm;
    const bool playable = m_encoding == kEncodingPcm && (m_format.bitsPerSample == 8 || m_format.bitsPerSample == 16);
    return playable ? Finish(available) : Convert(available);
}

CWaveData::Encoding CWaveData::SampleEncoding(const uint8_t* format, uint64_t size) const {
    uint16_t tag = m_tag;
    // Only an extensible block whose bytes 26..39 match kGuidTail is read, and its real tag is
    // taken from offset 24.
    if (tag == kTagExtensible) {
        if (size < kExtensibleBytes || std::memcmp(format + 26, kGuidTail, sizeof kGuidTail) != 0) return kEncodingOther;
        tag = ReadU16(format + 24);
    }
    if (tag == kTagPcm) return kEncodingPcm;
    if (tag == kTagFloat) return kEncodingFloat;
    return kEncodingOther;
}

bool CWaveData::Convert(uint64_t available) {
    const uint16_t bits = m_format.bitsPerSample;
    int16_t (*sample)(const uint8_t*) = nullptr;
    if (m_encoding == kEncodingFloat && bits == 32) sample = FromFloat;
    else if (m_encoding == kEncodingPcm && bits == 24) sample = FromInt24;
    else if (m_encoding == kEncodingPcm && bits == 32) sample = FromInt32;
    const uint16_t channels = m_format.channels;
    // Frames must be exactly channels samples of bits/8 bytes, because the loop below steps
    // through the data at that width.
    if (!sample || channels < 1 || channels > 2 || m_format.blockAlign != channels * (bits / 8)) return false;
    // Example: 18 bytes of 24-bit stereo with blockAlign 6 make 3 frames; their 6 samples become
    // 12 bytes with blockAlign 4.
    const uint64_t frames = available / m_format.blockAlign;
    const uint8_t* in = m_file.data() + m_dataOffset;
    m_pcm.resize(frames * channels * 2);  // never more than the file's own bytes
    for (uint64_t i = 0; i < frames * channels; ++i)
        WriteU16(m_pcm.data() + 2 * i, static_cast<uint16_t>(sample(in + i * (bits / 8))));
    m_format.bitsPerSample = 16;
    m_format.blockAlign = static_cast<uint16_t>(channels * 2);
    m_dataOffset = 0;
    return Finish(m_pcm.size());
}

bool CWaveData::ParseAiff() {
    bool haveComm = false;
    uint64_t frames = 0;
    const uint8_t* sound = nullptr;
    uint64_t soundBytes = 0;
    // Every chunk is visited, so a later COMM or SSND replaces an earlier one.
    WalkChunks(m_file, 12, m_file.size(), ReadU32BE, [&](const uint8_t* head, uint64_t body, uint64_t got, uint64_t) {
        const uint8_t* c = m_file.data() + body;
        if (std::memcmp(head, "COMM", 4) == 0 && got >= 18) {
            m_format.channels = ReadU16BE(c);
            frames = ReadU32BE(c + 2);
            m_format.bitsPerSample = ReadU16BE(c + 6);
            double rate = ReadExtended(c + 8);
            // A rate outside 1..4e9 becomes 0 rather than overflowing the cast.
            m_format.samplesPerSec = rate >= 1 && rate <= 4e9 ? static_cast<uint32_t>(rate) : 0;
            haveComm = true;
        } else if (std::memcmp(head, "SSND", 4) == 0 && got >= 8) {
            uint64_t offset = ReadU32BE(c);
            // The offset skips bytes before the first sample; the block-size field is not read. An
            // offset past the chunk leaves sound unset, and the file is refused.
            if (offset <= got - 8) {
                sound = c + 8 + offset;
                soundBytes = got - 8 - offset;
            }
        }
        return true;
    });
    if (!haveComm || !sound) return false;
    m_tag = 1;
    m_format.formatTag = 1;
    uint16_t bytesPerSample = m_format.bitsPerSample / 8;
    m_format.blockAlign = static_cast<uint16_t>(m_format.channels * bytesPerSample);
    if (!platform::sound::IsSupportedFormat(m_format)) return false;
    // The samples are capped at the byte count that COMM's frame count declares.
    soundBytes = std::min<uint64_t>(soundBytes, frames * m_format.blockAlign);
    m_pcm.assign(sound, sound + soundBytes);
    // AIFF samples are big-endian and signed: 16-bit pairs are byte-swapped, and other widths are
    // flipped to the unsigned form used for 8 bits.
    if (bytesPerSample == 2) {
        for (size_t i = 0; i + 1 < m_pcm.size(); i += 2) std::swap(m_pcm[i], m_pcm[i + 1]);
    } else {
        for (uint8_t& b : m_pcm) b = static_cast<uint8_t>(b ^ 0x80);  // signed -> unsigned
    }
    m_dataOffset = 0;
    return Finish(m_pcm.size());
}

bool CWaveData::Finish(uint64_t available) {
    if (!platform::sound::IsSupportedFormat(m_format)) return false;
    m_format.avgBytesPerSec = m_format.blockAlign * m_format.samplesPerSec;
    // Example: 1001 bytes with blockAlign 4 keep 1000 bytes (250 frames); less than one frame
    // leaves 0, and the parse fails.
    uint64_t whole = available - available % m_format.blockAlign;
    if (whole == 0) return false;
    m_dataSize = static_cast<uint32_t>(whole);
    return true;
}
