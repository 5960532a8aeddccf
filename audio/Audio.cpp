/*
 * CAudio joins the sound table, the sound-effect output, the music mixer and a MIDI player behind
 * the host's audio interface. The constructor loads the table from music.cfg, or else music.ini.
 * It then builds the output, opens the mixer on the client's background-music folder and, when the
 * launcher allows it, opens MIDI. Music requests turn (category, index) into a checked table name
 * plus ".ogg" and pass it to the mixer's free functions, with volumes kept as 0..100 and scaled by
 * MusicLevel on the way. Most entry points run inside guard helpers that report an exception
 * instead of letting it out.
 */
#include "audio/Audio.h"

#include <algorithm>
#include <cstring>

#include "audio/AudioMixer.h"
#include "audio/AudioReport.h"
#include "audio/PositionModels.h"
#include "core/Failure.h"
#include "core/Host.h"
#include "engine/StreamManagerInterface.h"
#include "platform/midi/MidiPlayer.h"

namespace {

// Module-wide values handed out by slots 1 to 3.
int g_audioConstant = 3;
int g_audioWord = 0;

// The largest int, passed as the loop count when looping music is asked for; the mixer starts a
// track again whenever its count is above 1.
constexpr int kForever = 0x7FFFFFFF;

// Like Guarded, but a non-standard exception is reported with an empty text.
template <typename Body>
void GuardedEmptyWhat(const char* function, int line, Body&& body) noexcept {
    try {
        body();
    } catch (CSeException& e) {
        // The structured exception is passed to the report itself, with no text of its own.
        ReportFailure(audio::kSource, function, line, &e, "");
    } catch (const std::exception& e) {
        ReportFailure(audio::kSource, function, line, nullptr, e.what());
    } catch (...) {
        ReportFailure(audio::kSource, function, line, nullptr, "");
    }
}

// Names from the table become file names: nothing that climbs out of its folder.
bool IsSafeTableName(const std::string& name) {
    // Rejects an empty name, one starting with a slash or backslash, and any colon, then checks
    // each part between separators: "a/../b" fails on its second part, while "a..b" and "..x" pass
    // because no part equals "..". The loop also runs when start equals the size, so a trailing
    // separator yields one empty final part before the break.
    if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..") return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

}  // namespace

// A function-local static: the three values start at zero, live for the whole run and are shared
// by every CAudio through GetTimerState.
int* AudioTimerState() {
    static int state[3] = {0, 0, 0};
    return state;
}

CAudio::CAudio(CStreamManagerInterface* resources) : m_resources(resources) {
    // Slot i always works through m_sounds[i]; the pairing is set here once and never changed.
    for (int i = 0; i < kSoundSlots; ++i) m_slots[i].sound = &m_sounds[i];
    m_soundDecibels = LevelToVolume(m_soundLevel);
    // The table must exist before SetUp, which loads into it.
    m_config = std::make_unique<sAudioConfigManager_t>();
    m_systemReady = SetUp();
    // MIDI set-up has its own guard, so a failure there is reported and leaves the object built
    // with m_midiSwitch false. MIDI is tried only when the launcher's PlayMidi string is exactly
    // "yes", which is also the default and the value used without resources.
    GuardedEmptyWhat("CAudio::CAudio", audio::kLineCAudio, [&] {
        std::string playMidi = m_resources ? m_resources->GetLauncherString("PlayMidi", "yes") : "yes";
        if (playMidi == "yes") m_midiSwitch = SetUpMidi();
    });
}

// Without a host nothing is loaded and music stays not ready. LoadCfg is false only when the file
// cannot be read, so the ini is consulted only then; a readable cfg that fails to parse leaves the
// table empty.
bool CAudio::SetUp() {
    CEngineHostInterface* host = GetHost();
    if (!host) return false;
    const char* root = host->GetClientFolder();
    std::string folder = root ? root : "";
    // The table is read by its full path: it is needed before any data folder is known.
    if (!m_config->LoadCfg((folder + "/cfg/music.cfg").c_str())) m_config->LoadIni((folder + "/ini/music.ini").c_str());
    // A failed output stops set-up before the mixer is opened, so m_musicReady stays false.
    if (!InitSound()) return false;
    // The mixer appends each track name straight onto this folder, so it must end in a separator.
    m_musicReady = OpenMixer(host->GetMainWindow(), (folder + "\\music\\Background\\").c_str());
    m_midiFolder = folder + "/music/midi/";
    // Pushes the starting music volume of 80, mixer level 92, to the mixer if it opened; the sound
    // part does nothing yet because the volume still equals the stored level.
    SetAllVol();
    return true;
}

bool CAudio::SetUpMidi() {
    // 3D placement is on without resources, or when the launcher's 3DMIDI value is 1; any other
    // value turns it off.
    m_midi3D = !m_resources || m_resources->GetLauncherInt("3DMIDI", 1) == 1;
    // SetUp leaves the folder empty when it returned early, so it is rebuilt here from the host.
    if (m_midiFolder.empty()) {
        CEngineHostInterface* host = GetHost();
        m_midiFolder = std::string(host && host->GetClientFolder() ? host->GetClientFolder() : "") + "/music/midi/";
    }
    auto midi = std::make_unique<platform::midi::MidiPlayer>();
    // The player is kept only when it opens; the result becomes the MIDI switch.
    if (!midi->Open()) return false;
    m_midi = std::move(midi);
    return true;
}

CAudio::~CAudio() {
    // Fading the music and closing the mixer run inside a guard, so a failure there is reported
    // and the releases below still run; slots are released while m_output still exists.
    GuardedEmptyWhat("CAudio::~CAudio", audio::kLineDestructor, [&] {
        FadeOutAllMusic(0);
        CloseMixer();
    });
    for (sSoundSlot_t& slot : m_slots) {
        if (slot.loaded) ReleaseSlot(&slot);
    }
    for (CSound& sound : m_sounds) sound.ReleaseContents();
    m_output.reset();
    m_midi.reset();
}

// Pointers to module-wide values, so every CAudio hands out the same storage and a write through
// one is seen by all.
int* CAudio::GetAudioConstant() { return &g_audioConstant; }
int* CAudio::GetAudioWord() { return &g_audioWord; }
int* CAudio::GetTimerState() { return AudioTimerState(); }

// A name that fails IsSafeTableName counts as none. The priority is written only for a name that
// passes, and it comes from the fixed category table.
std::string CAudio::SoundName(int category, int index, int* priority) const {
    std::string name = m_config->Name(category, index);
    if (!IsSafeTableName(name)) return "";
    if (priority) *priority = AudioCategoryPriority(category);
    return name;
}

bool CAudio::InitSound() {
    try {
        // Loaded slots are released and the old output dropped before the new one is built, so a
        // failed start leaves no output at all; an exception anywhere gives false the same way.
        for (sSoundSlot_t& slot : m_slots) {
            if (slot.loaded) ReleaseSlot(&slot);
        }
        m_output.reset();
        auto output = std::make_unique<CSoundOutput>(m_resources);
        CEngineHostInterface* host = GetHost();
        if (output->Initialize(host ? host->GetMainWindow() : nullptr, 2, "music\\default\\") < 0) return false;
        m_output = std::move(output);
        return true;
    } catch (...) {
        return false;
    }
}

// ---- volumes and switches ----

int CAudio::MusicLevel(int volume) {
    // Out-of-range volumes give 0. The scale tops out below the mixer's 128: 100 gives 115 (115.2
    // cut), 80 gives 92, 1 gives 1.
    if (volume < 0 || volume > 100) return 0;
    return static_cast<int>(volume * 1.28 * 0.9);
}

void CAudio::SetVolumeSound(int volume) {
    // Clamped, not rejected: -5 stores 0 and 150 stores 100.
    m_soundVolume = std::clamp(volume, 0, 100);
    SetAllVol();
}

int CAudio::GetVolumeSound() { return m_soundVolume; }

void CAudio::SetVolumeMusic(int volume) {
    m_musicVolume = std::clamp(volume, 0, 100);
    // Touches only the mixer level; sound slots keep their volumes.
    GuardedVoid(audio::kSource, "CAudio::SetVolumeMusic", audio::kLineSetVolumeMusic,
                [&] { SetMusicVolume(MusicLevel(m_musicVolume)); });
}

int CAudio::GetVolumeMusic() { return m_musicVolume; }

void CAudio::SetAllVol() {
    GuardedVoid(audio::kSource, "CAudio::SetAllVol", audio::kLineSetAllVol, [&] {
        if (m_musicVolume >= 0 && m_musicVolume <= 100) SetMusicVolume(MusicLevel(m_musicVolume));
        // The sound part runs only when the volume actually changed, so repeated calls with the
        // same volume do not re-run the models.
        if (m_soundVolume < 0 || m_soundVolume > 100 || m_soundVolume == m_soundLevel) return;
        m_soundLevel = m_soundVolume;
        m_soundDecibels = LevelToVolume(m_soundLevel);
        // Every playing sound gets its own model again at its last positions.
        for (sSoundSlot_t& slot : m_slots) {
            if (slot.loaded && IsPlaying(&slot)) ApplyModel(&slot);
        }
    });
}

// Only the low byte counts: 1 and 257 switch on, 0 and 256 switch off.
void CAudio::EnableMidi(int on) { m_midiSwitch = static_cast<uint8_t>(on) != 0; }
void CAudio::EnableSound(int on) { m_soundSwitch = static_cast<uint8_t>(on) != 0; }
void CAudio::EnableMusic(int on) { m_musicSwitch = static_cast<uint8_t>(on) != 0; }

// ---- music ----

void CAudio::PlayMusic(int category, int index, bool looping) {
    GuardedVoid(audio::kSource, "CAudio::PlayMusic", audio::kLinePlayMusic, [&] {
        // The music switch starts false, so nothing plays until EnableMusic turns it on; a missing
        // or unsafe name plays nothing.
        if (!m_musicReady || !m_musicSwitch) return;
        std::string name = SoundName(category, index);
        if (name.empty()) return;
        // Fades every track with 0 ms, this one too if loaded; PlayMusicFile then halts it and
        // starts it from the beginning, so asking for the same track again restarts it.
        StopAllMusic();
        // Played at once with no fade-in, at the current scaled music level.
        PlayMusicFile((name + ".ogg").c_str(), 0, MusicLevel(m_musicVolume), looping ? kForever : 1);
    });
}

void CAudio::StopMusic(int category, int index) {
    GuardedVoid(audio::kSource, "CAudio::StopMusic", audio::kLineStopMusic, [&] {
        if (!m_musicReady || !m_musicSwitch) return;
        std::string name = SoundName(category, index);
        // A 0 ms fade: the mixer halts the track on its next step.
        if (!name.empty()) FadeOutMusicFile((name + ".ogg").c_str(), 0);
    });
}

bool CAudio::MusicPlaying(int category, int index) {
    return Guarded(audio::kSource, "CAudio::MusicPlaying", audio::kLineMusicPlaying, false, [&] {
        if (!m_musicReady || !m_musicSwitch) return false;
        std::string name = SoundName(category, index);
        // The mixer counts a paused track as playing, so this stays true between PauseAll and
        // ResumeAll.
        return !name.empty() && IsMusicPlaying((name + ".ogg").c_str());
    });
}

void CAudio::StopAllMusic() {
    GuardedVoid(audio::kSource, "CAudio::StopAllMusic", audio::kLineStopAllMusic, [&] { FadeOutAllMusic(0); });
}

void CAudio::PauseAll() {
    GuardedVoid(audio::kSource, "CAudio::PauseAll", audio::kLinePauseAll, [&] { PauseAllMusic(); });
}

void CAudio::ResumeAll() {
    GuardedVoid(audio::kSource, "CAudio::ResumeAll", audio::kLineResumeAll, [&] { ResumeAllMusic(); });
}

void CAudio::RestartAll() {
    GuardedVoid(audio::kSource, "CAudio::RestartAll", audio::kLineRestartAll, [&] {
        // Music goes back to its start and is then paused, so it stays silent until ResumeAll.
        RestartAllMusic(0);
        PauseAllMusic();
        // Only sounds still playing start over; loops the host stopped stay stopped.
        for (sSoundSlot_t& slot : m_slots) {
            if (!slot.loaded) continue;
            if (IsPlaying(&slot)) slot.sound->Restart(slot.looping);
            // The mark is cleared on every loaded slot, playing or not.
            slot.restartMark = false;
        }
    });
}

// ---- MIDI ----

void CAudio::PlayMidi(int number, bool looping, int xa, int ya, int xb, int yb) {
    try {
        // Number 0 means no track and is ignored. Once any load, play or exception turns the
        // switch off, nothing plays until EnableMidi.
        if (!m_midiSwitch || number == 0 || !m_midi) return;
        // A different number stops the current track first; the same number skips the load and
        // plays the loaded file again.
        if (m_currentMidi != 0 && number != m_currentMidi) {
            StopMidi(m_currentMidi);
            m_currentMidi = 0;
        }
        if (number != m_currentMidi) {
            std::string path = m_midiFolder + std::to_string(number) + ".mid";
            if (!m_midi->Load(path.c_str())) {
                m_midiSwitch = false;
                m_currentMidi = 0;
                return;
            }
        }
        // The repeat follows this play's looping flag every time.
        if (!m_midi->Play(looping)) {
            m_midiSwitch = false;
            m_currentMidi = 0;
            return;
        }
        if (m_midi3D) PlaceMidi(xa, ya, xb, yb);
        m_currentMidi = number;
    } catch (...) {
        m_midiSwitch = false;
    }
}

// The host's map units: every difference of two ints fits in 64 bits.
void CAudio::PlaceMidi(int xa, int ya, int xb, int yb) {
    const int64_t dx = static_cast<int64_t>(xa) - xb;
    const int64_t dy = static_cast<int64_t>(ya) - yb;
    // Example: xa 100, xb 4, ya 10, yb 58 give dx 96 and dy -48, placing the output at (2, -2, 0).
    m_midi->SetPosition(static_cast<float>(dx) / 48.0f, static_cast<float>(dy) / 24.0f, 0.0f);
}

void CAudio::StopMidi(int number) {
    GuardedEmptyWhat("CAudio::StopMidi", audio::kLineStopMidi, [&] {
        try {
            // Number 0 stops whatever is current. m_currentMidi is left as it is, so a later
            // PlayMidi of the same number plays without loading again.
            if (m_midiSwitch && m_midi && m_currentMidi != 0 && (number == m_currentMidi || number == 0)) m_midi->Stop();
        } catch (...) {
            // The switch goes off and the exception goes on to the outer guard to be reported.
            m_midiSwitch = false;
            throw;
        }
    });
}

void CAudio::SetPositionMidi(int number, int xa, int ya, int xb, int yb) {
    GuardedEmptyWhat("CAudio::SetPositionMidi", audio::kLineSetPositionMidi, [&] {
        try {
            // Moves only the current track, and only in 3D mode.
            if (m_midiSwitch && m_midi3D && m_midi && number == m_currentMidi && number != 0)
                PlaceMidi(xa, ya, xb, yb);
        } catch (...) {
            m_midiSwitch = false;
            throw;
        }
    });
}
