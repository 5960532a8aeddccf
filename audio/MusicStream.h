// Music stream readers: WAV/AIFF PCM (through CWaveData) and Ogg Vorbis
// (through libvorbisfile), both delivered as 44,100 Hz S16 stereo. A source
// at another rate is resampled linearly; mono is doubled, channels past the
// second are dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMusicStream {
public:
    virtual ~CMusicStream() = default;

    // Starts from the beginning; the stream is then active until its end.
    void Start();
    void Stop() { m_active = false; }
    // Started and not at its end.
    bool Active() const { return m_active; }
    void SetVolume(int volume) { m_volume = volume; }
    int Volume() const { return m_volume; }
    // Adds up to 'frames' frames at the stream's volume into 'out' with
    // clipping; returns the frames added (fewer at the end, which also makes
    // the stream inactive).
    int MixInto(int16_t* out, int frames);

    // Opens a WAV/AIFF or Ogg file by (engine) path; null when it cannot be read.
    static std::unique_ptr<CMusicStream> OpenWav(const std::string& path);
    static std::unique_ptr<CMusicStream> OpenOgg(const std::string& path);

protected:
    // The source: back to its start, and stereo frames at its own rate.
    virtual bool RewindSource() = 0;
    virtual int DecodeSource(int16_t* stereo, int maxFrames) = 0;
    void SetRate(uint32_t rate);

private:
    bool Ensure(uint64_t frame);

    std::vector<int16_t> m_buffer;  // decoded stereo frames at the source rate
    uint64_t m_count = 0;           // frames in m_buffer
    uint64_t m_position = 0;        // 32.32 frames into m_buffer
    uint64_t m_step = uint64_t{1} << 32;
    bool m_eof = false;
    bool m_active = false;
    int m_volume = 128;
};
