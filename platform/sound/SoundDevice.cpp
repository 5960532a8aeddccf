/*
 * Mixes all sound output in Render, which SDL's audio thread calls, or a caller calls directly
 * when rendering is manual. Each period sums the staged music, the MIDI renderer's float output
 * and every playing SoundBuffer into 32-bit accumulators, then clips to signed 16-bit. One
 * DeviceState holds the state with three locks: lifeLock for the user count, the recursive
 * deviceLock taken by Render and LockAudio for music and MIDI, and bufferLock for the buffer list
 * and each buffer's fields. Acquire and Release count users so only the first opens SDL's device
 * and only the last closes it. Buffers link themselves into the list at creation and unlink in
 * Release.
 */
#include "platform/sound/SoundDevice.h"

#include <SDL.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

namespace platform::sound {

namespace {

struct DeviceState {
    std::mutex lifeLock;              // Acquire and Release
    // Number of Acquire calls not yet matched by Release.
    int users = 0;
    SDL_AudioDeviceID sdlDevice = 0;  // 0 while SDL's device is not open
    std::recursive_mutex deviceLock;  // music staging and the MIDI renderer
    std::mutex bufferLock;            // the buffer list and every buffer's state
    SoundBuffer* buffers = nullptr;   // friend access goes through SoundDevice
    // Buffers created minus buffers released; read by hooks::LiveBuffers.
    int liveBuffers = 0;
    MusicFill musicFill = nullptr;
    void* musicUser = nullptr;
    // One music fill: kMusicFrames interleaved frames of signed 16-bit samples.
    int16_t musicStage[kMusicFrames * kOutputChannels] = {};
    int musicPos = kMusicFrames;      // frames of the staged step already played
    MidiRenderer midi;
    // Total frames rendered since start; each Render adds what it produced.
    std::atomic<uint64_t> rendered{0};
    std::atomic<bool> failDevice{false};
    std::atomic<bool> failMusic{false};
    std::atomic<bool> failBuffer{false};
    // When set, Acquire opens no SDL device and Render must be called by hand.
    std::atomic<bool> manual{false};
    std::atomic<int> sdlOpens{0};
    // The rendered count when the SDL device was last opened, for hooks::RenderedAtOpen.
    std::atomic<uint64_t> renderedAtOpen{0};
};

DeviceState& State() {
    static DeviceState* state = new DeviceState;  // lives until exit; the SDL thread may still run at exit
    return *state;
}

// Linear gain of a level in hundredths of a decibel; -10000 is silence.
double Gain(int hundredths) {
    if (hundredths <= kVolumeMin) return 0.0;
    return std::pow(10.0, hundredths / 2000.0);
}

// SDL gives len in bytes; each frame holds kOutputChannels two-byte samples, so the division gives
// frames.
void SdlCallback(void*, Uint8* stream, int len) {
    SoundDevice::Render(len / (kOutputChannels * 2), reinterpret_cast<int16_t*>(stream));
}

// SDL's audio thread ends through glibc's unwinder, which glibc loads on the
// first thread exit. When the engine is closed while the library is being
// unloaded, the loader lock is held and that load would deadlock the join;
// ending one thread here first has the unwinder loaded already.
void LoadThreadUnwinder() {
    // The helper thread is created and joined at most once per process.
    static std::once_flag once;
    std::call_once(once, [] {
        pthread_t thread;
        if (pthread_create(&thread, nullptr, [](void*) -> void* { pthread_exit(nullptr); }, nullptr) == 0)
            pthread_join(thread, nullptr);
    });
}

// Example: 40000 becomes 32767 and -40000 becomes -32768.
int16_t Clip(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767)); }

}  // namespace

// Only PCM (tag 1), 8- or 16-bit, mono or stereo, with a block size that matches: 16-bit stereo
// needs blockAlign 4.
bool IsSupportedFormat(const WaveFormat& f) {
    if (f.formatTag != 1) return false;
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
    if (f.channels != 1 && f.channels != 2) return false;
    if (f.samplesPerSec < 100 || f.samplesPerSec > 200000) return false;
    return f.blockAlign == f.channels * (f.bitsPerSample / 8);
}

// ---- buffers ----

SoundBuffer::SoundBuffer(const WaveFormat& format, uint32_t size, uint32_t flags)
    : m_format(format), m_size(size), m_flags(flags), m_frames(size / format.blockAlign), m_data(nullptr),
      m_step((static_cast<uint64_t>(format.samplesPerSec) << 32) / kOutputRate) {}

// Buffers are freed only through Release, which unlinks them first.
SoundBuffer::~SoundBuffer() { delete[] m_data; }

// Checking offset before size - offset keeps the sum from overflowing: with m_size 100, offset 90
// and size 20, 20 > 10 is refused.
int SoundBuffer::Write(uint32_t offset, const void* data, uint32_t size) {
    std::lock_guard<std::mutex> lock(State().bufferLock);
    if (offset > m_size || size > m_size - offset) return kInvalidParam;
    std::memcpy(m_data + offset, data, size);
    return kOk;
}

// The position is kept, so Play resumes where the buffer stopped or ended; a zero-frame buffer
// never starts.
int SoundBuffer::Play(bool looping) {
    std::lock_guard<std::mutex> lock(State().bufferLock);
    if (m_lost) return kBufferLost;
    m_playing = m_frames > 0;
    m_looping = looping;
    return kOk;
}

int SoundBuffer::Stop() {
    std::lock_guard<std::mutex> lock(State().bufferLock);
    m_playing = false;
    return kOk;
}

// Rounds down to a whole frame, stored as 32.32 fixed-point frames: blockAlign 4 and 10 bytes give
// frame 2, read back as 8.
int SoundBuffer::SetCurrentPosition(uint32_t bytes) {
    std::lock_guard<std::mutex> lock(State().bufferLock);
    if (bytes > m_size) return kInvalidParam;
    m_position = static_cast<uint64_t>(bytes / m_format.blockAlign) << 32;
    return kOk;
}

// The fraction kept by resampling is dropped.
int SoundBuffer::GetCurrentPosition(uint32_t* bytes) {
    std::lock_guard<std::mutex> lock(State().bufferLock);
    if (!bytes) return kInvalidParam;
    *bytes = static_cast<uint32_t>(m_position >> 32) * m_format.blockAlign;
    return kOk;
}

// Refused unless the buffer was created with kCtrlVolume.
int SoundBuffer::SetVolume(int volume) {
    std::lock_guard<std::mutex> lock(State().bufferLock);
    if (!(m_flags & kCtrlVolume) || volume < kVolumeMin || volume > kVolumeMax) return kInvalidParam;
    m_volume = volume;
    return kOk;
}

int SoundBuffer::GetVolume(int* volume) {
    std::lock_guard<std::mutex> lock(State().bufferLock);
    if (!volume) return kInvalidParam;
    *volume = m_volume;
    return kOk;
}

int SoundBuffer::SetPan(int pan) {
    std::lock_guard<std::mutex> lock(State().bufferLock);
    if (!(m_flags & kCtrlPan) || pan < kPanLeft || pan > kPanRight) return kInvalidParam;
    m_pan = pan;
    return kOk;
}

int SoundBuffer::GetPan(int* pan) {
    std::lock_guard<std::mutex> lock(State().bufferLock);
    if (!pan) return kInvalidParam;
    *pan = m_pan;
    return kOk;
}

// Looping is reported only while the buffer plays.
int SoundBuffer::GetStatus(uint32_t* status) {
    std::lock_guard<std::mutex> lock(State().bufferLock);
    if (!status) return kInvalidParam;
    *status = (m_playing ? kStatusPlaying : 0) | (m_playing && m_looping ? kStatusLooping : 0) |
              (m_lost ? kStatusLost : 0);
    return kOk;
}

// Only clears the flag; the data stays as SimulateLoss left it until rewritten.
int SoundBuffer::Restore() {
    std::lock_guard<std::mutex> lock(State().bufferLock);
    m_lost = false;
    return kOk;
}

// Unlinking under bufferLock keeps Render, which walks the list under the same lock, from reaching
// the buffer while it is deleted. The pointer is dead afterwards.
void SoundBuffer::Release() {
    DeviceState& s = State();
    {
        std::lock_guard<std::mutex> lock(s.bufferLock);
        if (m_prev) m_prev->m_next = m_next;
        else s.buffers = m_next;
        if (m_next) m_next->m_prev = m_prev;
        --s.liveBuffers;
    }
    delete this;
}

void SoundBuffer::SimulateLoss() {
    std::lock_guard<std::mutex> lock(State().bufferLock);
    m_lost = true;
    m_playing = false;
    // Fills with silence: 128 for unsigned 8-bit samples, 0 for 16-bit.
    std::memset(m_data, m_format.bitsPerSample == 8 ? 128 : 0, m_size);
}


namespace {

// One sample of a frame as a signed 16-bit value.
template <int Bits>
inline int32_t Sample(const uint8_t* p) {
    // 8-bit samples are unsigned around 128, so 255 becomes 127 << 8 = 32512; 16-bit samples are
    // little-endian.
    if constexpr (Bits == 8) return (static_cast<int32_t>(*p) - 128) << 8;
    else return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

// Gains in Q15 with rounding: (s x g + 2^14) >> 15.
inline int32_t Apply(int32_t sample, int32_t gain) { return (sample * gain + 16384) >> 15; }

}  // namespace

// The position is in 32.32 frames and m_step is the source rate over kOutputRate in the same form.
// Answers how many output frames were filled, fewer than asked only when a one-shot buffer ends.
// With mono kRight is 0, so both sides read the one sample.
template <int Bits, int Channels>
int SoundBuffer::MixLoop(int32_t* acc, int frames, int32_t gainL, int32_t gainR) {
    constexpr int kBytes = Bits / 8;
    constexpr int kAlign = kBytes * Channels;
    constexpr int kRight = Channels == 2 ? kBytes : 0;
    const uint64_t end = static_cast<uint64_t>(m_frames) << 32;
    // A step of exactly 1.0 means no resampling, so the copy path below is taken.
    const bool sameRate = m_step == (uint64_t{1} << 32);
    int i = 0;
    while (i < frames) {
        if (m_position >= end) {
            if (!m_looping) return i;
            // The fractional part survives the wrap, so looping keeps its timing.
            m_position -= end;  // sample-exact wrap
        }
        if (sameRate) {
            // A straight copy up to the end of the sample.
            uint64_t frame = m_position >> 32;
            // Stops at the sample's end so the wrap test above runs before the next frame.
            int n = static_cast<int>(std::min<uint64_t>(frames - i, m_frames - frame));
            const uint8_t* p = m_data + frame * kAlign;
            for (int k = 0; k < n; ++k, p += kAlign) {
                acc[2 * (i + k)] += Apply(Sample<Bits>(p), gainL);
                acc[2 * (i + k) + 1] += Apply(Sample<Bits>(p + kRight), gainR);
            }
            i += n;
            m_position += static_cast<uint64_t>(n) << 32;
            continue;
        }
        uint64_t frame = m_position >> 32;
        const uint8_t* p = m_data + frame * kAlign;
        int32_t l = Sample<Bits>(p);
        int32_t r = Sample<Bits>(p + kRight);
        // The top 15 bits of the fraction: a fraction of 0x80000000 gives 16384, half way.
        int32_t t = static_cast<int32_t>(static_cast<uint32_t>(m_position) >> 17);  // Q15
        if (t) {
            // On the last frame a loop blends toward frame 0, otherwise it holds the last frame.
            uint64_t next = frame + 1 < m_frames ? frame + 1 : (m_looping ? 0 : frame);
            const uint8_t* q = m_data + next * kAlign;
            // Linear blend: l = 1000, next 3000 and t = 16384 give 2000.
            l += ((Sample<Bits>(q) - l) * t) >> 15;
            r += ((Sample<Bits>(q + kRight) - r) * t) >> 15;
        }
        acc[2 * i] += Apply(l, gainL);
        acc[2 * i + 1] += Apply(r, gainR);
        m_position += m_step;
        ++i;
    }
    return frames;
}

// Pan attenuates only the opposite side by its level: pan 1000 gives left Gain(-1000) ≈ 0.316,
// about 10362 in Q15. Full gain is 32768, which fits int32_t.
void SoundBuffer::MixInto(int32_t* acc, int frames) {
    if (!m_playing || m_frames == 0) return;
    double volume = Gain(m_volume);
    auto q15 = [](double g) { return static_cast<int32_t>(std::lround(g * 32768.0)); };
    int32_t gainL = q15(volume * (m_pan > 0 ? Gain(-m_pan) : 1.0));
    int32_t gainR = q15(volume * (m_pan < 0 ? Gain(m_pan) : 1.0));
    int done;
    if (m_format.bitsPerSample == 8)
        done = m_format.channels == 2 ? MixLoop<8, 2>(acc, frames, gainL, gainR) : MixLoop<8, 1>(acc, frames, gainL, gainR);
    else
        done = m_format.channels == 2 ? MixLoop<16, 2>(acc, frames, gainL, gainR) : MixLoop<16, 1>(acc, frames, gainL, gainR);
    // A one-shot buffer that ran out stops and rewinds to 0, so the next Play starts from the top.
    if (done < frames || (!m_looping && m_position >= (static_cast<uint64_t>(m_frames) << 32))) {
        m_playing = false;
        m_position = 0;
    }
}

// ---- device ----

bool SoundDevice::Acquire() {
    // The user count is guarded by lifeLock only; LockAudio is not taken here.
    DeviceState& s = State();
    std::lock_guard<std::mutex> lock(s.lifeLock);
    // Later users only add to the count.
    if (s.users > 0) {
        ++s.users;
        return true;
    }
    // A test hook that makes the first Acquire fail.
    if (s.failDevice) return false;
    // In manual mode only the count is set; sdlDevice stays 0, so LockAudio takes only deviceLock.
    if (!s.manual) {
        LoadThreadUnwinder();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) return false;
        SDL_AudioSpec desired;
        std::memset(&desired, 0, sizeof desired);
        desired.freq = kOutputRate;
        desired.format = AUDIO_S16LSB;
        desired.channels = kOutputChannels;
        // Render copes with any length SDL asks for by working in chunks of kPeriodFrames.
        desired.samples = kPeriodFrames;
        desired.callback = SdlCallback;
        // No obtained spec and no allowed changes: SDL converts to whatever
        // the hardware takes, and the callback always sees this format.
        s.sdlDevice = SDL_OpenAudioDevice(nullptr, 0, &desired, nullptr, 0);
        if (s.sdlDevice == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        ++s.sdlOpens;
        s.renderedAtOpen = s.rendered.load();
        // Devices open paused; unpausing starts the callbacks.
        SDL_PauseAudioDevice(s.sdlDevice, 0);
    }
    s.users = 1;
    return true;
}

void SoundDevice::Release() {
    DeviceState& s = State();
    std::lock_guard<std::mutex> lock(s.lifeLock);
    // A Release with no users does nothing; only the last user closes the device.
    if (s.users == 0 || --s.users > 0) return;
    if (s.sdlDevice != 0) {
        SDL_CloseAudioDevice(s.sdlDevice);  // waits for the callback thread
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        s.sdlDevice = 0;
    }
    // With the callback gone, music and MIDI are cleared so the next Acquire starts with neither.
    std::lock_guard<std::recursive_mutex> device(s.deviceLock);
    s.musicFill = nullptr;
    s.musicUser = nullptr;
    s.musicPos = kMusicFrames;
    s.midi = nullptr;
}

bool SoundDevice::IsOpen() {
    DeviceState& s = State();
    std::lock_guard<std::mutex> lock(s.lifeLock);
    return s.users > 0;
}

// result is optional; a local stands in so the code below can always write one.
SoundBuffer* SoundDevice::CreateBuffer(const WaveFormat& format, uint32_t size, uint32_t flags, int* result) {
    int dummy;
    int& code = result ? *result : dummy;
    DeviceState& s = State();
    if (!IsOpen() || s.failBuffer) {
        code = kNoDevice;
        return nullptr;
    }
    // The size must be a whole number of frames.
    if (!IsSupportedFormat(format) || size == 0 || size % format.blockAlign != 0) {
        code = kInvalidParam;
        return nullptr;
    }
    // Allocations fail with kOutOfMemory instead of throwing.
    SoundBuffer* buffer = new (std::nothrow) SoundBuffer(format, size, flags);
    uint8_t* data = buffer ? new (std::nothrow) uint8_t[size] : nullptr;
    if (!data) {
        delete buffer;
        code = kOutOfMemory;
        return nullptr;
    }
    // Starts as silence, 128 for 8-bit and 0 for 16-bit.
    std::memset(data, format.bitsPerSample == 8 ? 128 : 0, size);
    buffer->m_data = data;
    std::lock_guard<std::mutex> lock(s.bufferLock);
    // New buffers go to the head of the list.
    buffer->m_next = s.buffers;
    if (s.buffers) s.buffers->m_prev = buffer;
    s.buffers = buffer;
    ++s.liveBuffers;
    code = kOk;
    return buffer;
}

// The requested spec is ignored and a default MusicSpec is reported; resetting musicPos makes the
// next Render call fill first.
bool SoundDevice::OpenMusic(const MusicSpec&, MusicSpec* obtained, MusicFill fill, void* user) {
    DeviceState& s = State();
    if (!IsOpen() || s.failMusic || !fill) return false;
    LockAudio();
    s.musicFill = fill;
    s.musicUser = user;
    s.musicPos = kMusicFrames;
    UnlockAudio();
    if (obtained) *obtained = MusicSpec{};
    return true;
}

void SoundDevice::CloseMusic() {
    DeviceState& s = State();
    LockAudio();
    s.musicFill = nullptr;
    s.musicUser = nullptr;
    s.musicPos = kMusicFrames;
    UnlockAudio();
}

// Swapped under the lock, so the callback never runs a renderer being replaced or cleared.
void SoundDevice::SetMidiRenderer(MidiRenderer renderer) {
    DeviceState& s = State();
    LockAudio();
    s.midi = std::move(renderer);
    UnlockAudio();
}

// SDL's device lock first, then deviceLock; UnlockAudio releases them in reverse. A recursive
// mutex lets a thread already holding deviceLock lock it again.
void SoundDevice::LockAudio() {
    DeviceState& s = State();
    if (s.sdlDevice != 0) SDL_LockAudioDevice(s.sdlDevice);
    s.deviceLock.lock();
}

void SoundDevice::UnlockAudio() {
    DeviceState& s = State();
    s.deviceLock.unlock();
    if (s.sdlDevice != 0) SDL_UnlockAudioDevice(s.sdlDevice);
}

// Works in chunks of at most kPeriodFrames, the size of the stack arrays; each chunk sums music,
// then MIDI, then buffers, then clips.
void SoundDevice::Render(int frames, int16_t* out) {
    DeviceState& s = State();
    int32_t acc[kPeriodFrames * kOutputChannels];
    float left[kPeriodFrames];
    float right[kPeriodFrames];
    std::lock_guard<std::recursive_mutex> device(s.deviceLock);
    while (frames > 0) {
        int chunk = std::min(frames, kPeriodFrames);
        std::memset(acc, 0, sizeof(int32_t) * chunk * kOutputChannels);
        // Music: one fill per 8,192 frames, played out period by period.
        if (s.musicFill) {
            int done = 0;
            while (done < chunk) {
                // The stage is zeroed before each fill, so a fill that writes less leaves silence
                // behind it.
                if (s.musicPos >= kMusicFrames) {
                    std::memset(s.musicStage, 0, sizeof s.musicStage);
                    s.musicFill(s.musicUser, reinterpret_cast<uint8_t*>(s.musicStage), sizeof s.musicStage);
                    s.musicPos = 0;
                }
                int n = std::min(chunk - done, kMusicFrames - s.musicPos);
                const int16_t* src = s.musicStage + s.musicPos * kOutputChannels;
                for (int i = 0; i < n * kOutputChannels; ++i) acc[done * kOutputChannels + i] += src[i];
                s.musicPos += n;
                done += n;
            }
        }
        if (s.midi) {
            std::fill(left, left + chunk, 0.0f);
            std::fill(right, right + chunk, 0.0f);
            s.midi(chunk, left, right);
            for (int i = 0; i < chunk; ++i) {
                // Floats are clamped to [-1, 1] and scaled by 32767: 0.5 becomes 16384.
                acc[2 * i] += static_cast<int32_t>(std::lrintf(std::clamp(left[i], -1.0f, 1.0f) * 32767.0f));
                acc[2 * i + 1] += static_cast<int32_t>(std::lrintf(std::clamp(right[i], -1.0f, 1.0f) * 32767.0f));
            }
        }
        {
            // Buffers are mixed under bufferLock, so their setters never run mid-mix.
            std::lock_guard<std::mutex> lock(s.bufferLock);
            for (SoundBuffer* b = s.buffers; b; b = b->m_next) b->MixInto(acc, chunk);
        }
        for (int i = 0; i < chunk * kOutputChannels; ++i) out[i] = Clip(acc[i]);
        out += chunk * kOutputChannels;
        frames -= chunk;
        // Atomic so RenderedFrames can read it without a lock.
        s.rendered += static_cast<uint64_t>(chunk);
    }
}

uint64_t SoundDevice::RenderedFrames() { return State().rendered.load(); }

namespace hooks {

// Test switches that force failures of device, music or buffer creation.
void FailDevice(bool fail) { State().failDevice = fail; }
void FailMusicOpen(bool fail) { State().failMusic = fail; }
void FailBuffer(bool fail) { State().failBuffer = fail; }
// Must be set before the first Acquire, which decides whether SDL is used.
void ManualRendering(bool manual) { State().manual = manual; }

int LiveBuffers() {
    DeviceState& s = State();
    std::lock_guard<std::mutex> lock(s.bufferLock);
    return s.liveBuffers;
}

int SdlOpens() { return State().sdlOpens; }
uint64_t RenderedAtOpen() { return State().renderedAtOpen; }

}  // namespace hooks

}  // namespace platform::sound
