// The process's one audio output, on SDL 2 audio.
//
// Everything that sounds goes through one SDL device, opened by its first
// user and closed after its last (SDL_OpenAudioDevice after
// SDL_InitSubSystem, never SDL_Init, which installs signal handlers in the
// host's process): 44,100 Hz, signed 16-bit little-endian stereo, periods of
// 1,024 frames. Its callback (Render) adds three kinds of sources into one
// 32-bit accumulator and clips once:
//   - the music fill callback, run once per 8,192 frames into a staging
//     buffer, so a music step keeps the length the mixer was told it has;
//   - the MIDI renderer, which synthesises exactly the frames asked for;
//   - the effect buffers: whole PCM samples with volume, pan, loop and their
//     own rate (linearly resampled).
//
// Locks: Render runs under SDL's device lock, then takes ours (LockAudio
// also takes both, in that order), then the buffer lock, which every buffer
// call takes. A released buffer is unlinked under the buffer lock, so Render
// never touches freed memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform::sound {

constexpr int kOutputRate = 44100;
constexpr int kOutputChannels = 2;
constexpr int kPeriodFrames = 1024;
constexpr int kMusicFrames = 8192;

// Result codes of the buffer calls; negative is a failure.
constexpr int kOk = 0;
constexpr int kInvalidParam = -1;
constexpr int kBufferLost = -2;
constexpr int kNoDevice = -3;
constexpr int kOutOfMemory = -4;

// Status bits.
constexpr uint32_t kStatusPlaying = 0x1;
constexpr uint32_t kStatusLost = 0x2;
constexpr uint32_t kStatusLooping = 0x4;

// Creation flags a buffer may carry.
constexpr uint32_t kCtrlPan = 0x40;
constexpr uint32_t kCtrlVolume = 0x80;

constexpr int kVolumeMin = -10000;
constexpr int kVolumeMax = 0;
constexpr int kPanLeft = -10000;
constexpr int kPanRight = 10000;

// A PCM format: tag 1, 8-bit unsigned or 16-bit signed samples.
struct WaveFormat {
    uint16_t formatTag = 1;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

// True for the formats buffers accept: PCM, 8 or 16 bits, 1 or 2 channels,
// 100..200,000 Hz, block align = channels x bytes per sample.
bool IsSupportedFormat(const WaveFormat& format);

// One effect buffer. Every call takes the buffer lock.
class SoundBuffer {
public:
    // Copies 'size' bytes into the buffer at byte 'offset' (bounded by the
    // buffer's size); the write that fills a sample.
    int Write(uint32_t offset, const void* data, uint32_t size);
    int Play(bool looping);
    // Stops; the position is kept.
    int Stop();
    int SetCurrentPosition(uint32_t bytes);
    int GetCurrentPosition(uint32_t* bytes);
    // -10000..0 in hundredths of a decibel; refused out of range (old value kept).
    int SetVolume(int volume);
    int GetVolume(int* volume);
    // -10000 (left only)..10000 (right only); refused out of range.
    int SetPan(int pan);
    int GetPan(int* pan);
    int GetStatus(uint32_t* status);
    // Clears the lost state; the contents must then be written again.
    int Restore();
    // Unlinks the buffer from the device and frees it.
    void Release();

    uint32_t Size() const { return m_size; }
    uint32_t Flags() const { return m_flags; }
    const WaveFormat& Format() const { return m_format; }

    // Test hook: the buffer is lost as on a device loss: it stops, its
    // contents are gone and Play fails until Restore.
    void SimulateLoss();

private:
    friend class SoundDevice;
    SoundBuffer(const WaveFormat& format, uint32_t size, uint32_t flags);
    ~SoundBuffer();
    // Adds 'frames' output frames into 'acc' (stereo int32); buffer lock held.
    void MixInto(int32_t* acc, int frames);
    template <int Bits, int Channels>
    int MixLoop(int32_t* acc, int frames, int32_t gainL, int32_t gainR);

    WaveFormat m_format;
    uint32_t m_size;
    uint32_t m_flags;
    uint32_t m_frames;
    uint8_t* m_data;
    uint64_t m_position = 0;  // frames in 32.32 fixed point
    uint64_t m_step;          // source frames per output frame, 32.32
    int m_volume = 0;
    int m_pan = 0;
    bool m_playing = false;
    bool m_looping = false;
    bool m_lost = false;
    SoundBuffer* m_next = nullptr;
    SoundBuffer* m_prev = nullptr;
};

// The fill callback of the music device: adds 'bytes' of S16LE stereo into 'stream'.
typedef void (*MusicFill)(void* user, uint8_t* stream, int bytes);
// The MIDI renderer: adds 'frames' stereo frames into 'left' and 'right'.
typedef std::function<void(int frames, float* left, float* right)> MidiRenderer;

struct MusicSpec {
    int frequency = kOutputRate;
    int channels = kOutputChannels;
    int samples = kMusicFrames;  // frames per fill
};

// The device. A user acquires it (the first opens SDL) and releases it (the
// last closes SDL).
class SoundDevice {
public:
    // Acquires the device; false (nothing acquired) when SDL cannot open it.
    static bool Acquire();
    static void Release();
    static bool IsOpen();

    // Effect buffers; null with a failure code in *result.
    static SoundBuffer* CreateBuffer(const WaveFormat& format, uint32_t size, uint32_t flags, int* result);

    // The music fill callback, run once per 'obtained->samples' frames
    // (always 8,192); false when the device is not acquired.
    static bool OpenMusic(const MusicSpec& desired, MusicSpec* obtained, MusicFill fill, void* user);
    static void CloseMusic();

    static void SetMidiRenderer(MidiRenderer renderer);

    // The device lock: SDL's audio lock, then ours.
    static void LockAudio();
    static void UnlockAudio();

    // The callback's work: 'frames' frames of S16 stereo into 'out'.
    static void Render(int frames, int16_t* out);
    // Frames rendered since the process started.
    static uint64_t RenderedFrames();
};

// Test hooks.
namespace hooks {
// While set, Acquire fails as if SDL could not open.
void FailDevice(bool fail);
// While set, OpenMusic fails.
void FailMusicOpen(bool fail);
// While set, CreateBuffer fails.
void FailBuffer(bool fail);
// While set, the device never opens SDL: Render runs only when a test calls it.
void ManualRendering(bool manual);
// Number of live effect buffers.
int LiveBuffers();
// Number of successful SDL opens so far.
int SdlOpens();
// RenderedFrames when SDL was last opened: frame f of the output is sample
// (f - RenderedAtOpen) of what the driver wrote.
uint64_t RenderedAtOpen();
}  // namespace hooks

}  // namespace platform::sound
