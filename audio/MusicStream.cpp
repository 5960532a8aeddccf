/*
 * Decodes WAV/AIFF data and Ogg Vorbis files into 16-bit stereo frames and mixes them into an
 * output buffer at the device rate. Each source type supplies RewindSource and DecodeSource. The
 * shared CMusicStream keeps a window of decoded frames, a 32.32 read position and a step per
 * output frame. MixInto asks Ensure for each frame it needs; Ensure slides the window forward and
 * decodes 4096-frame chunks, then MixInto interpolates and adds clipped samples. Start must run
 * before MixInto does anything, and reaching the end clears the active flag.
 */
#include "audio/MusicStream.h"

#include <fcntl.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/WaveData.h"
#include "platform/sound/SoundDevice.h"
#include "platform/win/File.h"

namespace {

constexpr int kChunkFrames = 4096;
constexpr int64_t kMaxWavBytes = 256 * 1024 * 1024;
constexpr int kMaxDecodeErrors = 8;

// Sums in 32 bits and clamps to the 16-bit range, so overlapping streams saturate instead of
// wrapping.
int16_t AddClipped(int16_t a, int32_t b) { return static_cast<int16_t>(std::clamp<int32_t>(a + b, -32768, 32767)); }

// A whole WAV/AIFF sample.
class CWavStream : public CMusicStream {
public:
    bool Open(std::vector<uint8_t> bytes) {
        if (!m_wave.Parse(std::move(bytes))) return false;
        SetRate(m_wave.Format().samplesPerSec);
        // Counts whole frames in the data; a trailing partial frame is not counted.
        m_frames = m_wave.DataSize() / m_wave.Format().blockAlign;
        return true;
    }

protected:
    bool RewindSource() override {
        m_next = 0;
        return true;
    }
    int DecodeSource(int16_t* stereo, int maxFrames) override {
        const auto& f = m_wave.Format();
        // Bounded by the frames left, so at the end this answers 0, which Ensure treats as end of
        // stream.
        int n = static_cast<int>(std::min<uint64_t>(maxFrames, m_frames - m_next));
        const uint8_t* p = m_wave.Data() + m_next * f.blockAlign;
        for (int i = 0; i < n; ++i, p += f.blockAlign) {
            for (int c = 0; c < 2; ++c) {
                // Two-channel data takes each side from its own channel; any other count uses the
                // first channel for both. Eight-bit samples are unsigned, so they are centred by
                // subtracting 128 and shifted up. Other sizes are read as a little-endian 16-bit
                // value.
                const uint8_t* s = p + (f.channels == 2 ? c : 0) * (f.bitsPerSample / 8);
                stereo[2 * i + c] = f.bitsPerSample == 8 ? static_cast<int16_t>((s[0] - 128) << 8)
                                                         : static_cast<int16_t>(s[0] | (s[1] << 8));
            }
        }
        m_next += static_cast<uint64_t>(n);
        return n;
    }

private:
    CWaveData m_wave;
    uint64_t m_frames = 0;
    uint64_t m_next = 0;
};

// These stdio callbacks let libvorbisfile read, seek and close the FILE opened from the platform
// descriptor.
size_t OggRead(void* out, size_t size, size_t count, void* file) { return std::fread(out, size, count, static_cast<FILE*>(file)); }
int OggSeek(void* file, ogg_int64_t offset, int whence) { return fseeko(static_cast<FILE*>(file), offset, whence); }
int OggClose(void* file) { return std::fclose(static_cast<FILE*>(file)); }
long OggTell(void* file) { return static_cast<long>(ftello(static_cast<FILE*>(file))); }

class COggStream : public CMusicStream {
public:
    ~COggStream() override {
        if (m_open) ov_clear(&m_file);
    }
    bool Open(FILE* file) {
        ov_callbacks callbacks = {OggRead, OggSeek, OggClose, OggTell};
        // On failure the file is closed here. After success the library owns it and ov_clear in
        // the destructor closes it, which is why m_open is set before the layout checks.
        if (ov_open_callbacks(file, &m_file, nullptr, 0, callbacks) != 0) {
            std::fclose(file);
            return false;
        }
        m_open = true;
        vorbis_info* info = ov_info(&m_file, -1);
        if (!info || info->channels < 1 || info->channels > 8 || info->rate < 100 || info->rate > 200000) return false;
        m_channels = info->channels;
        SetRate(static_cast<uint32_t>(info->rate));
        return true;
    }

protected:
    bool RewindSource() override { return ov_time_seek(&m_file, 0.0) == 0; }
    int DecodeSource(int16_t* stereo, int maxFrames) override {
        m_scratch.resize(static_cast<size_t>(maxFrames) * m_channels);
        int errors = 0;
        while (true) {
            int section = 0;
            // Asks for little-endian, 16-bit, signed samples; the result is a byte count.
            long got = ov_read(&m_file, reinterpret_cast<char*>(m_scratch.data()),
                               static_cast<int>(m_scratch.size() * 2), 0, 2, 1, &section);
            if (got == 0) return 0;
            // A negative result marks a gap or damaged data. Decoding goes on until there are more
            // than 8 of them in one call.
            if (got < 0) {
                if (++errors > kMaxDecodeErrors) return 0;  // damaged beyond repair: end of stream
                continue;
            }
            vorbis_info* info = ov_info(&m_file, -1);
            if (!info || info->channels != m_channels) return 0;  // a chained stream with another layout
            // Converts bytes to frames at 2 bytes per sample times the channel count. A mono
            // source fills both sides from its single sample.
            int frames = static_cast<int>(got / (2 * m_channels));
            for (int i = 0; i < frames; ++i) {
                stereo[2 * i] = m_scratch[static_cast<size_t>(i) * m_channels];
                stereo[2 * i + 1] = m_scratch[static_cast<size_t>(i) * m_channels + (m_channels > 1 ? 1 : 0)];
            }
            // A read shorter than one frame loops again rather than reporting an end.
            if (frames > 0) return frames;
        }
    }

private:
    OggVorbis_File m_file{};
    bool m_open = false;
    int m_channels = 2;
    std::vector<int16_t> m_scratch;
};

}  // namespace

void CMusicStream::SetRate(uint32_t rate) {
    // The step is the source rate over the output rate in 32.32 fixed point: a 22,050 Hz source
    // gives 1 << 31, half a source frame per output frame.
    m_step = (static_cast<uint64_t>(rate) << 32) / platform::sound::kOutputRate;
}

void CMusicStream::Start() {
    m_count = 0;
    m_position = 0;
    // A failed rewind leaves the stream at its end and inactive.
    m_eof = !RewindSource();
    m_active = !m_eof;
}

// Decodes until 'frame' is buffered or the source ends. Frames before the read position are
// dropped first, and the position and the requested frame shift down by the same count. Answers
// whether the frame is now buffered.
bool CMusicStream::Ensure(uint64_t frame) {
    while (frame >= m_count && !m_eof) {
        // Drop what lies before the current frame, then decode more.
        uint64_t keep = std::min<uint64_t>(m_position >> 32, m_count);
        if (keep > 0) std::memmove(m_buffer.data(), m_buffer.data() + keep * 2, (m_count - keep) * 2 * sizeof(int16_t));
        m_count -= keep;
        m_position -= keep << 32;
        frame -= keep;
        m_buffer.resize((m_count + kChunkFrames) * 2);
        int got = DecodeSource(m_buffer.data() + m_count * 2, kChunkFrames);
        if (got <= 0) m_eof = true;
        else m_count += static_cast<uint64_t>(got);
    }
    return frame < m_count;
}

int CMusicStream::MixInto(int16_t* out, int frames) {
    if (!m_active) return 0;
    const bool sameRate = m_step == (uint64_t{1} << 32);
    for (int i = 0; i < frames; ++i) {
        uint64_t frame = m_position >> 32;
        if (!Ensure(frame)) {
            m_active = false;
            return i;
        }
        frame = m_position >> 32;  // Ensure may have moved the buffer
        int32_t l = m_buffer[frame * 2];
        int32_t r = m_buffer[frame * 2 + 1];
        uint32_t frac = static_cast<uint32_t>(m_position);
        // Between two source frames the next one is blended in by the top 16 bits of the fraction.
        // With fraction 0x80000000, t is 32768 and the sample moves halfway to the next. At the
        // last frame no blend is done.
        if (!sameRate && frac && Ensure(frame + 1)) {
            frame = m_position >> 32;
            int64_t t = frac >> 16;
            l += static_cast<int32_t>(((m_buffer[frame * 2 + 2] - l) * t) >> 16);
            r += static_cast<int32_t>(((m_buffer[frame * 2 + 3] - r) * t) >> 16);
        }
        // Volume 128 leaves samples as decoded; 64 halves them.
        out[2 * i] = AddClipped(out[2 * i], l * m_volume / 128);
        out[2 * i + 1] = AddClipped(out[2 * i + 1], r * m_volume / 128);
        m_position += m_step;
    }
    return frames;
}

std::unique_ptr<CMusicStream> CMusicStream::OpenWav(const std::string& path) {
    std::vector<uint8_t> bytes;
    // Files over 256 MiB, or files that cannot be read, give null.
    if (!platform::ReadWholeFile(path.c_str(), kMaxWavBytes, bytes)) return nullptr;
    auto stream = std::make_unique<CWavStream>();
    if (!stream->Open(std::move(bytes))) return nullptr;
    return stream;
}

std::unique_ptr<CMusicStream> CMusicStream::OpenOgg(const std::string& path) {
    int fd = platform::OpenFileDescriptor(path.c_str(), O_RDONLY);
    // The descriptor is closed here only when fdopen fails; once wrapped, the FILE owns it.
    FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!file) {
        if (fd >= 0) close(fd);
        return nullptr;
    }
    auto stream = std::make_unique<COggStream>();
    if (!stream->Open(file)) return nullptr;
    return stream;
}
