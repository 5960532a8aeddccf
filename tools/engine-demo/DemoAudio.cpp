/*
 * Writes generated sample sounds into a client folder and plays them through the engine's audio
 * interface during a demo run. MakeSampleAudio writes a music.ini naming the sounds, then a WAV
 * tone, a WAV noise burst, two Ogg tracks and a MIDI melody, each built by the soundfiles writers.
 * PrepareAudioOutput has to run before the engine opens its audio device, or the SDL environment
 * variables it sets have no effect. RunAudioScript is then called once per frame and keeps its
 * progress in function statics. FinishAudioOutput afterwards turns the disk driver's raw capture
 * into a WAV file.
 */
#include "DemoAudio.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "SoundFiles.h"
#include "engine/AudioInterface.h"

namespace fs = std::filesystem;

namespace {

// A mono 16-bit tone with a short attack and release.
std::vector<uint8_t> Tone(double seconds, double hz, double amplitude, bool noise) {
    const int rate = 22050;
    int frames = static_cast<int>(seconds * rate);
    std::vector<uint8_t> pcm;
    uint32_t seed = 1;
    for (int i = 0; i < frames; ++i) {
        // The envelope ramps up over the first 200 frames (about 9 ms at 22050 Hz) and down over
        // the last 400. For 0.6 s, which is 13230 frames, it stays at 1 from frame 200 to frame
        // 12830.
        double envelope = std::min({1.0, i / 200.0, (frames - i) / 400.0});
        double v;
        if (noise) {
            // This linear congruential generator is reseeded with 1 on every call, so every noise
            // tone has the same samples. Bits 16 to 30 give 0..32767, which maps to the range from
            // -1 to just under 1.
            seed = seed * 1103515245 + 12345;
            v = ((seed >> 16) & 0x7FFF) / 16384.0 - 1.0;
        } else {
            v = std::sin(2 * M_PI * hz * i / rate);
        }
        // With the amplitude and the envelope both at most 1, the product stays within the signed
        // 16-bit range. Each sample is stored low byte first, as WAV expects.
        auto sample = static_cast<uint16_t>(static_cast<int16_t>(v * envelope * amplitude * 32767));
        pcm.push_back(static_cast<uint8_t>(sample));
        pcm.push_back(static_cast<uint8_t>(sample >> 8));
    }
    return soundfiles::WavFile(pcm, 1, rate, 16);
}

std::vector<uint8_t> Ogg(double seconds, double hz) {
    // The callback gives one sample per frame at 44100 Hz, so 4.0 s is 176400 frames. The second
    // partial sits at 1.5 times the pitch, so the sum peaks at 0.25 × 1.5 = 0.375 before the slow
    // swell factor is applied.
    return soundfiles::OggVorbisFile(44100, static_cast<int>(seconds * 44100), 0.3f, 7, [hz](int frame) {
        double t = frame / 44100.0;
        // A chord that swells and fades twice a second.
        return static_cast<float>(0.25 * (std::sin(2 * M_PI * hz * t) + 0.5 * std::sin(2 * M_PI * hz * 1.5 * t)) *
                                  (0.6 + 0.4 * std::sin(2 * M_PI * 0.5 * t)));
    });
}

// A short melody as a type-0 standard MIDI file.
std::vector<uint8_t> Melody() {
    // Every track event starts with a delta time. This first event is a program change on channel
    // 0 at time 0.
    std::vector<uint8_t> track = {0x00, 0xC0, 0x0B};  // vibraphone
    for (int note : {60, 64, 67, 72, 67, 64}) {
        // Each note adds a note-on at velocity 0x60 straight after the previous event, then a
        // note-off 0x60 ticks later, so the six notes play one after another.
        for (uint8_t b : {uint8_t(0x00), uint8_t(0x90), uint8_t(note), uint8_t(0x60), uint8_t(0x60), uint8_t(0x80),
                          uint8_t(note), uint8_t(0x40)})
            track.push_back(b);
    }
    // The end-of-track meta event, which every standard MIDI track must end with.
    for (uint8_t b : {0x00, 0xFF, 0x2F, 0x00}) track.push_back(b);
    return soundfiles::MidiFile(track);
}

// Errors from creating the directory are ignored here. A missing directory shows up instead as a
// failed stream, which becomes the result.
bool Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

bool MakeSampleAudio(const std::string& clientFolder) {
    const fs::path root(clientFolder);
    const fs::path effects = root / "Data" / "Data1" / "music" / "default";
    std::string ini =
        "[player]\n0=chime\n[envionment]\n0=surf\n1=8\n[bkmusic]\n0=harbour\n1=night\n";
    // Each later write runs only while ok is still true, so the first failure stops all the rest.
    bool ok = Write(root / "ini" / "music.ini", std::vector<uint8_t>(ini.begin(), ini.end()));
    ok = ok && Write(effects / "chime.wav", Tone(0.6, 880, 0.5, false));
    ok = ok && Write(effects / "surf.wav", Tone(1.0, 0, 0.2, true));
    ok = ok && Write(root / "music" / "Background" / "harbour.ogg", Ogg(4.0, 220));
    ok = ok && Write(root / "music" / "Background" / "night.ogg", Ogg(4.0, 165));
    ok = ok && Write(root / "music" / "midi" / "1.mid", Melody());
    if (!ok) std::fprintf(stderr, "engine-demo: cannot write the sample sounds\n");
    return ok;
}

std::string PrepareAudioOutput(const std::string& outFolder, bool realWindow) {
    // A real window plays through the normal audio device, and a driver already named in the
    // environment is left alone. Both cases return no raw file.
    if (realWindow || std::getenv("SDL_AUDIODRIVER")) return "";
    std::error_code error;
    fs::create_directories(outFolder, error);
    std::string raw = outFolder + "/audio.raw";
    // Overrides the driver and the capture file so the audio lands in the output folder, which is
    // created above for that reason.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "23", 1);  // one 1,024-frame period: real time
    return raw;
}

void RunAudioScript(CAudioInterface* audio, double t) {
    if (!audio) return;
    // The stage and the last chime time live in statics. The script therefore runs once per
    // process, and each call continues where the previous one stopped.
    static int stage = 0;
    audio->TimerHandler();
    if (stage == 0) {
        audio->EnableMusic(1);
        audio->EnableMidi(1);
        audio->PlayMusic(11, 0, true);
        audio->PlayEx(9, 0, 1, 0, 2, 0, 1, 0, 0, true);  // surf, close by on the right
        ++stage;
    }
    // The chime crosses from left to right in the first two seconds.
    static double lastChime = -1;
    // Plays a chime every quarter second while t is under 2. Here x = int(-10 + 10t), so x is -10
    // at t = 0 and 9 at t = 1.9.
    if (t < 2.0 && t - lastChime >= 0.25) {
        int x = static_cast<int>(-10 + t * 10);
        audio->PlayEx(2, 0, 2, 0, x, 0, 0, 0, 0, false);
        lastChime = t;
    }
    // Each stage moves on at most once per call, so each step happens exactly once, on the first
    // frame at or past its time.
    if (stage == 1 && t >= 1.0) {
        audio->PlayMidi(1, false, 0, 0, 0, 0);
        ++stage;
    }
    if (stage == 2 && t >= 2.0) {
        audio->Stop(9, 0, 0);  // the surf fades out
        audio->StopMusic(11, 0);
        audio->PlayMusic(11, 1, false);
        ++stage;
    }
}

void FinishAudioOutput(const std::string& rawFile, const std::string& outFolder) {
    if (rawFile.empty()) return;
    std::ifstream in(rawFile, std::ios::binary);
    // Reads the whole capture into memory. The raw file is removed below whatever happens next.
    std::vector<uint8_t> pcm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::error_code error;
    fs::remove(rawFile, error);
    // An empty capture means the disk driver wrote nothing, which is reported as a silent run.
    if (pcm.empty()) {
        std::printf("engine-demo: no audio device; the demo ran silent\n");
        return;
    }
    // The raw bytes are labelled as stereo 16-bit audio at 44100 Hz. That is four bytes per frame,
    // so 705600 bytes print as 4.0 s.
    std::vector<uint8_t> wav = soundfiles::WavFile(pcm, 2, 44100, 16);
    std::string path = outFolder + "/audio.wav";
    if (Write(path, wav))
        std::printf("engine-demo: audio written to %s (%.1f s)\n", path.c_str(), pcm.size() / 4.0 / 44100);
}
