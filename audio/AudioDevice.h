// The music output: the mixer's fill callback on the process's sound device,
// asking for 44,100 Hz S16LE stereo in buffers of 8,192 frames.
#pragma once

#include <cstdint>

#include "platform/sound/SoundDevice.h"

class CAudioDevice {
public:
    CAudioDevice();
    virtual ~CAudioDevice();

    // Opens the device with the fill callback; false when it cannot.
    bool Open(platform::sound::MusicFill fill, void* user);
    void Close();
    bool IsOpen() const { return m_open; }
    const platform::sound::MusicSpec& Obtained() const { return m_obtained; }

    // The device's audio lock, which the fill callback runs under.
    void Lock() { platform::sound::SoundDevice::LockAudio(); }
    void Unlock() { platform::sound::SoundDevice::UnlockAudio(); }

private:
    bool m_joined = false;
    bool m_open = false;
    platform::sound::MusicSpec m_obtained;
};

// Holds the device lock for a scope.
class CAudioLock {
public:
    explicit CAudioLock(CAudioDevice& device) : m_device(device) { m_device.Lock(); }
    ~CAudioLock() { m_device.Unlock(); }
    CAudioLock(const CAudioLock&) = delete;
    CAudioLock& operator=(const CAudioLock&) = delete;

private:
    CAudioDevice& m_device;
};
