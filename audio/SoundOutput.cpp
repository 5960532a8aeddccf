/*
 * Loads sound files through the resource stream manager into device buffers, and controls each
 * buffer's playback, volume, pan and fading through CSound. CSoundOutput holds one join to the
 * shared sound device and a path prefix. Create reads a whole file, CreateFromBytes parses it as
 * wave data, and Attach hands that data to a new buffer. Initialize must succeed before any sound
 * is created.
 */
#include "audio/SoundOutput.h"

#include <algorithm>
#include <memory>

#include "audio/WaveData.h"
#include "engine/DataStreamInterface.h"
#include "engine/StreamManagerInterface.h"
#include "platform/win/Time.h"

using namespace platform::sound;

namespace {

constexpr int kRestoreTries = 10;
constexpr uint32_t kMaxSoundFile = 64u * 1024 * 1024;

}  // namespace

// Takes one fade step from volume by step; the result never rises and never goes below -10000. A
// result under -5000 snaps to -6000 if the start was at or above -6000: from -4500 with step -1000
// the result is -6000.
int NextFadeVolume(int volume, int step) {
    int64_t next = static_cast<int64_t>(volume) + step;
    if (next < -5000) next = volume >= -6000 ? -6000 : next;
    next = std::clamp<int64_t>(next, -10000, volume);
    return static_cast<int>(next);
}

// ---- CSound ----

CSound::~CSound() { ReleaseContents(); }

void CSound::Stop() {
    if (m_buffer) m_buffer->Stop();
}

void CSound::ReleaseContents() {
    if (m_buffer) m_buffer->Release();
    m_buffer = nullptr;
    m_bufferSize = 0;
    delete m_wave;
    m_wave = nullptr;
}

bool CSound::Attach(CWaveData* wave, uint32_t flags) {
    int result = 0;
    // The new buffer is made before the old contents go, so a failed attach leaves the sound as it
    // was.
    SoundBuffer* buffer = SoundDevice::CreateBuffer(wave->Format(), wave->DataSize(), flags, &result);
    if (!buffer) return false;
    ReleaseContents();
    m_buffer = buffer;
    m_bufferSize = wave->DataSize();
    // Takes ownership of the wave data, which ReleaseContents deletes. The new sound starts silent
    // with fade step -1000.
    m_wave = wave;
    m_flags = flags;
    m_currentVolume = -10000;
    m_fadeStep = -1000;
    Fill();
    return true;
}

void CSound::Fill() {
    m_buffer->Write(0, m_wave->Data(), m_wave->DataSize());
    m_buffer->SetCurrentPosition(0);
}

int CSound::Play(int, bool looping, int volume, int pan) {
    if (!m_buffer) return kInvalidParam;
    uint32_t status = 0;
    m_buffer->GetStatus(&status);
    // A lost buffer is restored with up to 10 tries, 10 ms apart while it stays lost, then
    // refilled from the kept wave data.
    if (status & kStatusLost) {
        int result = m_buffer->Restore();
        for (int tries = 1; result == kBufferLost && tries < kRestoreTries; ++tries) {
            Sleep(10);
            result = m_buffer->Restore();
        }
        if (result < 0) return result;
        Fill();
    }
    if (m_flags & kCtrlVolume) SetVolume(volume);
    if (m_flags & kCtrlPan) m_buffer->SetPan(pan);
    // Playback starts at m_restartPosition, and each play resets the fade step.
    m_buffer->SetCurrentPosition(m_restartPosition);
    m_fadeStep = -1000;
    return m_buffer->Play(looping);
}

int CSound::SetVolume(int volume) {
    if (!m_buffer) return kInvalidParam;
    int result = m_buffer->SetVolume(volume);
    if (result == kOk) m_currentVolume = volume;  // follows every accepted volume
    return result;
}

int CSound::SetPan(int pan) { return m_buffer ? m_buffer->SetPan(pan) : kInvalidParam; }

CSound::Status CSound::GetStatus() const {
    if (!m_buffer) return kNone;
    uint32_t status = 0;
    m_buffer->GetStatus(&status);
    return status & kStatusPlaying ? kPlaying : kStopped;
}

void CSound::Rewind() {
    if (m_buffer) m_buffer->SetCurrentPosition(0);
}

void CSound::Restart(bool looping) {
    if (!m_buffer) return;
    Rewind();
    // Only a looping sound plays again; any other sound is just rewound.
    if (looping) m_buffer->Play(true);
}

int CSound::FadeStep() {
    int volume = NextFadeVolume(m_currentVolume, m_fadeStep);
    // The step doubles on each call up to -1000000, so fades speed up. The computed volume is
    // recorded even if the device refuses it.
    m_fadeStep *= 2;
    if (m_fadeStep < -1000000) m_fadeStep = -1000000;
    SetVolume(volume);
    m_currentVolume = volume;
    return volume;
}

// ---- CSoundOutput ----

CSoundOutput::~CSoundOutput() {
    if (m_joined) SoundDevice::Release();
}

int CSoundOutput::Initialize(HWND, int, const char* prefix) {
    // Drops any earlier join first, so each Acquire has one Release.
    if (m_joined) SoundDevice::Release();
    m_joined = false;
    m_prefix = prefix ? prefix : "";
    if (!SoundDevice::Acquire()) return kNoDevice;
    m_joined = true;
    return kOk;
}

int CSoundOutput::Create(CSound* sound, const char* name, uint32_t flags) {
    if (!m_joined || !sound || !name || !m_resources) return kInvalidParam;
    std::string path = m_prefix + name;
    std::unique_ptr<DataStreamInterface> stream(m_resources->OpenDataFile(path.c_str(), false, 0, 0, 10));
    if (!stream) return kInvalidParam;
    uint64_t size = stream->GetSize();
    // Empty files and files over 64 MiB are refused before reading.
    if (size == 0 || size > kMaxSoundFile) return kInvalidParam;
    std::vector<uint8_t> bytes(size);
    if (stream->Read(bytes.data(), static_cast<uint32_t>(size)) != size) return kInvalidParam;
    return CreateFromBytes(sound, std::move(bytes), flags);
}

int CSoundOutput::CreateFromBytes(CSound* sound, std::vector<uint8_t> bytes, uint32_t flags) {
    if (!m_joined || !sound) return kInvalidParam;
    auto wave = std::make_unique<CWaveData>();
    if (!wave->Parse(std::move(bytes))) return kInvalidParam;
    if (!sound->Attach(wave.get(), flags)) return kInvalidParam;
    // Ownership passes to the sound only after Attach succeeds; otherwise the unique_ptr frees the
    // data.
    wave.release();
    return kOk;
}
