/*
 * Plays music files through one device and one mixer held in module globals: OpenMixer creates
 * both, CloseMixer frees them, and every exported call does nothing while no mixer is open. Tracks
 * live in a fixed table of heap slots found by name. The device's fill callback, MixStep, runs
 * under the device lock and mixes each active slot, stepping fades and restarting loops, so
 * outside changes to a slot also take that lock. Fades are counted in steps of msPerStep
 * milliseconds, one step per fill.
 */
#include "audio/AudioMixer.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>

#include "audio/AudioDevice.h"
#include "audio/MusicStream.h"
#include "platform/win/File.h"

namespace {

constexpr int kTypeWav = 2;
constexpr int kTypeOgg = 5;
constexpr size_t kMaxFolderChars = 259;
constexpr size_t kMaxPathChars = 367;

CAudioDevice* g_device = nullptr;
CAudioMixer* g_mixer = nullptr;
// The text of the last load failure; nothing clears it.
std::string g_error;

// Compares at most kMusicNameChars characters; every caller holds the lock.
sMusicSlot_t* Find(const char* name) {
    for (sMusicSlot_t* slot : g_mixer->slots) {
        if (slot && std::strncmp(slot->name, name, kMusicNameChars) == 0) return slot;
    }
    return nullptr;
}

// Looks only at the stream, not the slot's active flag, so a paused track still counts as playing.
bool Playing(const sMusicSlot_t* slot) { return slot->stream && slot->stream->Active(); }

// Stops the stream; the slot keeps the track. Lock held.
void Halt(sMusicSlot_t* slot) {
    slot->stream->Stop();
    slot->fade = 0;
    slot->active = 0;
}

// Takes a slot out of the table under the lock, then frees it.
void FreeSlot(int index) {
    // The slot leaves the table under the lock so MixStep can no longer reach it, and is deleted
    // after the lock is released.
    sMusicSlot_t* slot;
    {
        CAudioLock lock(*g_device);
        slot = g_mixer->slots[index];
        g_mixer->slots[index] = nullptr;
        if (slot) Halt(slot);
    }
    delete slot;
}

int FirstEmpty() {
    CAudioLock lock(*g_device);
    for (int i = 0; i < kMusicSlots; ++i) {
        if (!g_mixer->slots[i]) return i;
    }
    return -1;
}

std::string Extension(const std::string& path) {
    size_t dot = path.rfind('.');
    return dot == std::string::npos ? "" : path.substr(dot + 1);
}

sMusicSlot_t* Load(const char* name) {
    // With the table full, every loaded slot that is not playing is freed and the search repeated;
    // when none can be freed the load fails with the space message.
    int index = FirstEmpty();
    while (index < 0) {
        g_error = "No more music space,just free the stoped!";
        bool freed = false;
        for (int i = 0; i < kMusicSlots; ++i) {
            bool idle;
            {
                CAudioLock lock(*g_device);
                idle = g_mixer->slots[i] && !Playing(g_mixer->slots[i]);
            }
            if (idle) {
                FreeSlot(i);
                freed = true;
            }
        }
        if (!freed) return nullptr;
        index = FirstEmpty();
    }
    std::string path = g_mixer->folder + name;
    char magic[4] = {};
    // Paths over 367 characters are not opened. Only the first four bytes are read, to sniff the
    // format.
    int fd = path.size() <= kMaxPathChars ? platform::OpenFileDescriptor(path.c_str(), O_RDONLY) : -1;
    bool read = fd >= 0 && ::read(fd, magic, 4) == 4;
    if (fd >= 0) close(fd);
    if (!read) {
        g_error = "Couldn't read from '" + path + "'";
        return nullptr;
    }
    std::string ext = Extension(path);
    int type = 0;
    // The WAV test comes first, so a ".ogg" file with a RIFF header loads as WAV. Extensions
    // compare case-insensitively, so "Theme.OGG" counts as Ogg.
    if (strcasecmp(ext.c_str(), "WAV") == 0 || !std::memcmp(magic, "RIFF", 4) || !std::memcmp(magic, "FORM", 4))
        type = kTypeWav;
    else if (strcasecmp(ext.c_str(), "OGG") == 0 || !std::memcmp(magic, "OggS", 4))
        type = kTypeOgg;
    if (!type) {
        g_error = "Unrecognized music format";
        return nullptr;
    }
    std::unique_ptr<CMusicStream> stream = type == kTypeWav ? CMusicStream::OpenWav(path) : CMusicStream::OpenOgg(path);
    // Only a WAV failure sets an error text; an Ogg failure leaves the previous one.
    if (!stream) {
        if (type == kTypeWav) g_error = "Unable to load WAV cFileName";
        return nullptr;
    }
    auto* slot = new sMusicSlot_t;
    slot->type = type;
    slot->stream = std::move(stream);
    std::strncpy(slot->name, name, kMusicNameChars);
    // The stream is built without the lock; only the insertion into the table takes it.
    CAudioLock lock(*g_device);
    g_mixer->slots[index] = slot;
    return slot;
}

// Step 5 of a play: starts the track from its beginning. Lock held.
void StartTrack(sMusicSlot_t* slot, int fadeMs, int loops) {
    slot->fadeStep = 0;
    // Example: with 8,192-frame buffers at 44,100 Hz msPerStep is 185, so a 1,000 ms fade-in takes
    // 5 steps while 100 ms gives 0 steps and no fade.
    slot->fadeSteps = fadeMs > 0 ? fadeMs / g_mixer->msPerStep : 0;
    // A fade-in shorter than one step would never be heard: start at the volume.
    slot->fade = slot->fadeSteps > 0 ? 2 : 0;
    slot->active = 1;
    slot->loops = loops;
    slot->stream->SetVolume(slot->fade == 2 ? 0 : g_mixer->musicVolume);
    slot->stream->Start();
}

void ApplyVolume(int level) {
    // A negative or unchanged level is ignored and one above 128 becomes 128. Every loaded stream
    // gets the level, though a fading one is reset by its next fade step.
    if (level < 0 || level == g_mixer->musicVolume) return;
    g_mixer->musicVolume = level > 128 ? 128 : level;
    for (sMusicSlot_t* slot : g_mixer->slots) {
        if (slot) slot->stream->SetVolume(g_mixer->musicVolume);
    }
}

// One slot's share of a step.
void MixSlot(sMusicSlot_t* slot, int16_t* out, int frames) {
    // fade 1 fades out and 2 fades in. With 5 steps at volume 128, a fade-in sets 25, 51, 76, 102,
    // 128, and a fade-out sets 102, 76, 51, 25, 0, then halts on the following step.
    if (slot->fade) {
        if (slot->fadeStep < slot->fadeSteps) {
            int part = slot->fade == 1 ? slot->fadeSteps - slot->fadeStep - 1 : slot->fadeStep + 1;
            slot->stream->SetVolume(part * g_mixer->musicVolume / slot->fadeSteps);
            ++slot->fadeStep;
        } else if (slot->fade == 1) {
            Halt(slot);
            return;
        } else {
            slot->fade = 0;
        }
    }
    if (!slot->stream->Active()) {
        // An ended stream halts unless its loop count is above 1, in which case it starts again.
        if (slot->loops <= 1) {
            Halt(slot);
            return;
        }
        slot->stream->Start();
    }
    int done = 0;
    while (done < frames) {
        // Output is interleaved stereo, so done frames sit 2 * done samples in.
        done += slot->stream->MixInto(out + 2 * done, frames - done);
        if (done >= frames || slot->loops <= 1) break;
        // A looping track that ends inside the step goes on in the same step.
        slot->stream->Start();
        if (!slot->stream->Active()) break;
    }
}

}  // namespace

CAudioMixer::CAudioMixer(const char* musicFolder) : folder(musicFolder ? musicFolder : "") {}

CAudioMixer::~CAudioMixer() {
    for (sMusicSlot_t*& slot : slots) {
        delete slot;
        slot = nullptr;
    }
}

void CAudioMixer::MixStep(void* mixer, uint8_t* stream, int bytes) {
    auto* self = static_cast<CAudioMixer*>(mixer);
    // Four bytes a frame, two channels of 16 bits: 32,768 bytes give 8,192 frames.
    auto* out = reinterpret_cast<int16_t*>(stream);
    for (sMusicSlot_t* slot : self->slots) {
        if (slot && slot->active) MixSlot(slot, out, bytes / 4);
    }
}

bool OpenMixer(HWND, const char* folder) {
    // Any previous mixer is closed first. The window handle is not used, and folders over 259
    // characters are refused.
    CloseMixer();
    if (!folder || std::strlen(folder) > kMaxFolderChars) return false;
    g_device = new CAudioDevice;
    g_mixer = new CAudioMixer(folder);
    // When the device will not open, both objects are freed and the globals left null, so later
    // calls do nothing.
    if (!g_device->Open(CAudioMixer::MixStep, g_mixer)) {
        delete g_device;
        delete g_mixer;
        g_device = nullptr;
        g_mixer = nullptr;
        return false;
    }
    const auto& spec = g_device->Obtained();
    // msPerStep comes from what the device granted, not from what was asked.
    g_mixer->msPerStep = spec.samples * 1000 / spec.frequency;
    g_mixer->musicVolume = 128;
    return true;
}

void CloseMixer() {
    if (!g_mixer) return;
    // Each slot is freed under its own lock before the device is closed.
    for (int i = 0; i < kMusicSlots; ++i) FreeSlot(i);
    g_device->Close();
    delete g_device;
    delete g_mixer;
    g_device = nullptr;
    g_mixer = nullptr;
}

void PlayMusicFile(const char* name, int fadeMs, int level, int loops) {
    if (!g_mixer || !name) return;
    // A level of 0 or less leaves the mixer volume as it is.
    if (level > 0) {
        CAudioLock lock(*g_device);
        ApplyVolume(level);
    }
    sMusicSlot_t* slot;
    {
        CAudioLock lock(*g_device);
        slot = Find(name);
        // A paused track resumes where it stopped, and one playing without a fade-out is left
        // alone, ignoring fadeMs and loops; one fading out is halted and started over below.
        if (slot && Playing(slot)) {
            if (!slot->active) {
                slot->active = 1;  // paused: go on where it stopped
                return;
            }
            if (slot->fade != 1) return;  // already playing
            Halt(slot);
        } else if (slot && slot->fade == 1) {
            Halt(slot);
        }
    }
    // A name not yet loaded is loaded; a loaded track that ended restarts from its start.
    if (!slot) slot = Load(name);
    if (!slot) return;
    CAudioLock lock(*g_device);
    StartTrack(slot, fadeMs, loops);
}

bool IsMusicPlaying(const char* name) {
    if (!g_mixer || !name) return false;
    CAudioLock lock(*g_device);
    sMusicSlot_t* slot = Find(name);
    return slot && Playing(slot);
}

void FadeOutMusicFile(const char* name, int ms) {
    if (!g_mixer || !name) return;
    CAudioLock lock(*g_device);
    sMusicSlot_t* slot = Find(name);
    if (!slot) return;
    // Any fade in progress, in or out, halts the track first. Loops set to 0 keep it from
    // restarting, and 0 ms gives 0 steps, so the next MixStep halts it.
    if (slot->fade) Halt(slot);
    slot->loops = 0;
    slot->fadeSteps = ms > 0 ? ms / g_mixer->msPerStep : 0;
    slot->fadeStep = 0;
    slot->fade = 1;
}

void FadeOutAllMusic(int ms) {
    if (!g_mixer) return;
    CAudioLock lock(*g_device);
    for (sMusicSlot_t* slot : g_mixer->slots) {
        // Every loaded slot is marked, halted or not.
        if (slot) FadeOutMusicFile(slot->name, ms);
    }
}

void RestartAllMusic(int fadeMs) {
    if (!g_mixer) return;
    CAudioLock lock(*g_device);
    for (sMusicSlot_t* slot : g_mixer->slots) {
        // Only what was playing (or paused) starts again; halted tracks stay halted.
        if (slot && Playing(slot)) StartTrack(slot, fadeMs, slot->loops);
    }
}

void PauseAllMusic() {
    if (!g_mixer) return;
    CAudioLock lock(*g_device);
    for (sMusicSlot_t* slot : g_mixer->slots) {
        // Clearing active makes MixStep skip the slot while its stream keeps its place;
        // ResumeAllMusic sets it back.
        if (slot && Playing(slot)) slot->active = 0;
    }
}

void ResumeAllMusic() {
    if (!g_mixer) return;
    CAudioLock lock(*g_device);
    for (sMusicSlot_t* slot : g_mixer->slots) {
        if (slot && Playing(slot)) slot->active = 1;
    }
}

void SetMusicVolume(int level) {
    // Levels outside 0..128 are dropped rather than clamped.
    if (!g_mixer || level < 0 || level > 128) return;
    CAudioLock lock(*g_device);
    ApplyVolume(level);
}

const std::string& MixerError() { return g_error; }
int MixerVolume() { return g_mixer ? g_mixer->musicVolume : -1; }
int MixerMsPerStep() { return g_mixer ? g_mixer->msPerStep : 0; }
bool MixerIsOpen() { return g_mixer != nullptr; }

int MixerTrackVolume(const char* name) {
    if (!g_mixer) return -1;
    CAudioLock lock(*g_device);
    sMusicSlot_t* slot = Find(name);
    // -1 when there is no mixer or no such track.
    return slot ? slot->stream->Volume() : -1;
}

bool MixerTrackActive(const char* name) {
    if (!g_mixer) return false;
    CAudioLock lock(*g_device);
    sMusicSlot_t* slot = Find(name);
    // Unlike IsMusicPlaying, this follows the active flag, so a paused track reads false.
    return slot && slot->active;
}
