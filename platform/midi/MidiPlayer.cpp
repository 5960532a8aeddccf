/*
 * Plays MIDI through a FluidSynth synthesiser that is rendered inside the sound device's callback,
 * never through a driver of its own. Open joins the device and, when a sound font is found, builds
 * the settings and synth and installs a renderer closure over Impl. Load reads and checks a file
 * and keeps its bytes in Impl. Play builds a fresh player on those bytes under the device lock;
 * the first Render after that confirms the player read the file before any endless loop is
 * allowed. Close undoes Open in reverse, and the stub Impl used without FluidSynth only tracks
 * whether the device was joined and a file loaded.
 */
#include "platform/midi/MidiPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/sound/SoundDevice.h"
#include "platform/win/File.h"

#ifdef ENGINE_HAVE_FLUIDSYNTH
#include <fluidsynth.h>
#endif

namespace platform::midi {

namespace {

// Byte limit handed to ReadWholeFile, so a larger file fails Load before IsMidiFile sees it.
constexpr int64_t kMaxMidiBytes = 16 * 1024 * 1024;

// An empty path counts as unreadable without asking the file system.
bool Readable(const std::string& path) { return !path.empty() && platform::FileExists(path.c_str()); }

}  // namespace

std::string MidiPlayer::SoundFontPath() {
    // A set, non-empty ENGINE_SOUNDFONT is final: when its file is missing the answer is "" and
    // the fallbacks below are not tried. An empty variable counts as unset.
    if (const char* env = std::getenv("ENGINE_SOUNDFONT"); env && *env) return Readable(env) ? env : "";
    // Fallbacks are tried in this order and the first readable one wins.
    for (const char* path : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"}) {
        if (Readable(path)) return path;
    }
    return "";
}

// An empty answer only means a sound font path exists; Open can still end silent when the synth
// cannot be made or the font fails to load.
std::string MidiPlayer::Missing() {
#ifndef ENGINE_HAVE_FLUIDSYNTH
    return "FluidSynth (libfluidsynth-dev at build time)";
#else
    return SoundFontPath().empty() ? "a General MIDI sound font (timgm6mb-soundfont)" : "";
#endif
}

#ifdef ENGINE_HAVE_FLUIDSYNTH

// Every field is shared with the audio callback, so all changes to them after Open happen under
// LockAudio.
struct MidiPlayer::Impl {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    std::vector<uint8_t> file;
    // Per-side gains from SetPosition, applied to the whole synth output in Render.
    float gainL = 1.0f;
    float gainR = 1.0f;
    // Set once Acquire succeeded, so Close releases the device only for an Open that joined it.
    bool joined = false;
    // The caller's loop request, held until CheckFirstCallback can grant it.
    bool looping = false;
    bool checked = true;  // the current play's first callback has been seen

    // Device lock held.
    void Render(int frames, float* left, float* right) {
        // With no synth the device's zeroed buffers are left untouched.
        if (!synth) return;
        fluid_synth_write_float(synth, frames, left, 0, 1, right, 0, 1);
        for (int i = 0; i < frames; ++i) {
            left[i] *= gainL;
            right[i] *= gainR;
        }
        // Runs once per Start, after the first write, in which the player has read the file.
        if (player && !checked) CheckFirstCallback();
    }
    // The player reads the file in its first callback. A file it could not
    // read ends the play there (the player is then dropped); one it read it
    // will read again, so only now may a loop repeat it for ever: a player
    // told to loop a file it cannot read retries inside this callback
    // without end.
    void CheckFirstCallback() {
        // Set before the status test so a dropped player is not checked again.
        checked = true;
        // Any status other than playing after the first write means the player could not read the
        // file.
        if (fluid_player_get_status(player) != FLUID_PLAYER_PLAYING) DropPlayer();
        else if (looping) fluid_player_set_loop(player, -1);
    }
    // A new player on the loaded file, played once. Device lock held.
    bool Start() {
        // At most one player exists at a time; any earlier one is stopped and silenced first.
        DropPlayer();
        player = new_fluid_player(synth);
        bool ok = player && fluid_player_add_mem(player, file.data(), file.size()) == FLUID_OK;
        if (ok) {
            // A single play for now; CheckFirstCallback turns it into an endless loop only after
            // the file was read.
            fluid_player_set_loop(player, 1);
            ok = fluid_player_play(player) == FLUID_OK;
        }
        if (!ok) DropPlayer();
        // False only while a started player awaits its first callback; on failure it stays true so
        // Render checks nothing.
        checked = !ok;
        return ok;
    }
    // A no-op without a player, so callers may call it freely; a player exists only with a synth,
    // so the all-sounds-off call always has one. Silencing every channel (-1) keeps notes held by
    // the dropped player from hanging.
    void DropPlayer() {
        if (!player) return;
        fluid_player_stop(player);
        delete_fluid_player(player);
        player = nullptr;
        fluid_synth_all_sounds_off(synth, -1);
    }
};

MidiPlayer::MidiPlayer() : m_impl(new Impl) {}
MidiPlayer::~MidiPlayer() {
    Close();
    delete m_impl;
}

// Closing first lets Open be called again to start over.
bool MidiPlayer::Open() {
    Close();
    if (!sound::SoundDevice::Acquire()) return false;
    m_impl->joined = true;
    std::string font = SoundFontPath();
    // Joined but silent: Audible answers false and Play succeeds without sound.
    if (font.empty()) return true;  // silent MIDI
    // Mutes FluidSynth's own log output at every level.
    for (int level = 0; level < LAST_LOG_LEVEL; ++level) fluid_set_log_function(level, nullptr, nullptr);
    Impl& p = *m_impl;
    p.settings = new_fluid_settings();
    // The synth renders at the rate the callback mixes at.
    fluid_settings_setnum(p.settings, "synth.sample-rate", sound::kOutputRate);
    fluid_settings_setstr(p.settings, "player.timing-source", "sample");
    fluid_settings_setint(p.settings, "synth.lock-memory", 0);
    // A missing settings object leaves the synth null, which the next test handles.
    p.synth = p.settings ? new_fluid_synth(p.settings) : nullptr;
    // A failed synth or font frees what was made and still answers true, leaving MIDI silent.
    if (!p.synth || fluid_synth_sfload(p.synth, font.c_str(), 1) == FLUID_FAILED) {
        if (p.synth) delete_fluid_synth(p.synth);
        if (p.settings) delete_fluid_settings(p.settings);
        p.synth = nullptr;
        p.settings = nullptr;
        return true;
    }
    // The closure holds the Impl pointer, not the player; Close removes it before the destructor
    // frees Impl.
    sound::SoundDevice::SetMidiRenderer([impl = m_impl](int frames, float* l, float* r) { impl->Render(frames, l, r); });
    return true;
}

// The renderer is removed first so the callback no longer reaches the synth, the player is dropped
// under the lock, and only then is the synth deleted.
void MidiPlayer::Close() {
    Impl& p = *m_impl;
    if (!p.joined) return;
    sound::SoundDevice::SetMidiRenderer(nullptr);
    sound::SoundDevice::LockAudio();
    if (p.synth) p.DropPlayer();
    sound::SoundDevice::UnlockAudio();
    if (p.synth) delete_fluid_synth(p.synth);
    if (p.settings) delete_fluid_settings(p.settings);
    p.synth = nullptr;
    p.settings = nullptr;
    p.joined = false;
    sound::SoundDevice::Release();
}

bool MidiPlayer::Audible() const { return m_impl->synth != nullptr; }

// The file is read and checked before the lock is taken, so file I/O never holds up the callback.
// A bad file keeps the previously loaded one.
bool MidiPlayer::Load(const char* path) {
    std::vector<uint8_t> bytes;
    if (!path || !ReadWholeFile(path, kMaxMidiBytes, bytes) || !IsMidiFile(bytes)) return false;
    sound::SoundDevice::LockAudio();
    // The current player is dropped before the bytes it was built on are replaced.
    if (m_impl->synth) m_impl->DropPlayer();
    m_impl->file = std::move(bytes);
    sound::SoundDevice::UnlockAudio();
    return true;
}

bool MidiPlayer::Play(bool looping) {
    Impl& p = *m_impl;
    if (p.file.empty()) return false;
    // Without a synth a loaded file counts as played.
    if (!p.synth) return true;
    sound::SoundDevice::LockAudio();
    p.DropPlayer();
    p.looping = looping;
    bool ok = p.Start();
    sound::SoundDevice::UnlockAudio();
    return ok;
}

void MidiPlayer::Stop() {
    if (!m_impl->synth) return;
    sound::SoundDevice::LockAudio();
    m_impl->DropPlayer();
    sound::SoundDevice::UnlockAudio();
}

// After a first callback that dropped the player this answers false.
bool MidiPlayer::IsPlaying() const {
    if (!m_impl->synth) return false;
    sound::SoundDevice::LockAudio();
    bool playing = m_impl->player && fluid_player_get_status(m_impl->player) == FLUID_PLAYER_PLAYING;
    sound::SoundDevice::UnlockAudio();
    return playing;
}

// Example: (3, 0, 4) gives distance 5, gain 0.2 and pan 0.6, so gainL = 0.2 × 0.4 = 0.08 and gainR
// = 0.2. Inside distance 1 the gain is 1 and the pan is x; y and z only change the distance.
void MidiPlayer::SetPosition(float x, float y, float z) {
    float distance = std::sqrt(x * x + y * y + z * z);
    float gain = 1.0f / std::max(1.0f, distance);
    float pan = std::clamp(x / std::max(1.0f, distance), -1.0f, 1.0f);
    sound::SoundDevice::LockAudio();
    m_impl->gainL = gain * (pan > 0 ? 1.0f - pan : 1.0f);
    m_impl->gainR = gain * (pan < 0 ? 1.0f + pan : 1.0f);
    sound::SoundDevice::UnlockAudio();
}

#else  // without FluidSynth: every call succeeds and nothing sounds

struct MidiPlayer::Impl {
    bool joined = false;
    bool loaded = false;
};

MidiPlayer::MidiPlayer() : m_impl(new Impl) {}
MidiPlayer::~MidiPlayer() {
    Close();
    delete m_impl;
}
// Answers only whether the device could be joined.
bool MidiPlayer::Open() {
    Close();
    m_impl->joined = sound::SoundDevice::Acquire();
    return m_impl->joined;
}
void MidiPlayer::Close() {
    if (m_impl->joined) sound::SoundDevice::Release();
    m_impl->joined = false;
}
bool MidiPlayer::Audible() const { return false; }
// Files are still checked, so Load answers as it would with FluidSynth.
bool MidiPlayer::Load(const char* path) {
    std::vector<uint8_t> bytes;
    m_impl->loaded = path && ReadWholeFile(path, kMaxMidiBytes, bytes) && IsMidiFile(bytes);
    return m_impl->loaded;
}
// Succeeds exactly when a file was loaded.
bool MidiPlayer::Play(bool) { return m_impl->loaded; }
void MidiPlayer::Stop() {}
bool MidiPlayer::IsPlaying() const { return false; }
void MidiPlayer::SetPosition(float, float, float) {}

#endif

}  // namespace platform::midi
