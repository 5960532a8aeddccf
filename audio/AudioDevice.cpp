/*
 * Joins the shared sound device on construction and leaves it on destruction, opening the music
 * output with the mixer's fill callback and closing it before leaving.
 */
#include "audio/AudioDevice.h"

using namespace platform::sound;

CAudioDevice::CAudioDevice() { m_joined = SoundDevice::Acquire(); }

CAudioDevice::~CAudioDevice() {
    Close();
    if (m_joined) SoundDevice::Release();
}

bool CAudioDevice::Open(MusicFill fill, void* user) {
    // Without a joined device, or when already open, returns the current state without asking
    // again.
    if (!m_joined || m_open) return m_open;
    MusicSpec desired;
    desired.frequency = kOutputRate;
    desired.channels = 2;
    desired.samples = kMusicFrames;
    m_open = SoundDevice::OpenMusic(desired, &m_obtained, fill, user);
    return m_open;
}

void CAudioDevice::Close() {
    if (m_open) SoundDevice::CloseMusic();  // under the lock: no fill runs after this
    m_open = false;
}
