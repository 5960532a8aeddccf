// bench-audio: what mixing costs per second of output.
//
//   (a) N effects (N = 8, 32, 60: 1 s 22,050 Hz mono WAVs, looping, each with
//       its own volume and pan) plus one Ogg track. Engine: the sound device
//       with effect buffers and the music mixer. Baseline: SDL_mixer playing
//       the same WAVs (Mix_PlayChannel, Mix_Volume, Mix_SetPanning) and the
//       same Ogg (Mix_PlayMusic). The figure is the processor time of the
//       mixing thread per second of output (10 ms = 1% of a core), read with
//       CLOCK_THREAD_CPUTIME_ID: for the engine around its mixing callback
//       (Render, called here in manual rendering, period by period), for
//       SDL_mixer in its post-mix callback on SDL's audio thread (disk
//       driver into /dev/null without pacing, so its figure also holds the
//       driver's write of each period). Wall time would count the waits of
//       a busy machine's other threads. SDL_mixer converts its WAVs to
//       44.1 kHz once at load; the engine resamples while mixing, so its
//       figure holds resampling that SDL_mixer's does not.
//   (b) 32 effects + 4 Ogg tracks + MIDI on the engine: the same figure,
//       read as a share of real time.
//   (c) latency, rendered by the bench itself: frames from Play or
//       PlayMusicFile to the first non-silent output frame, the call made at
//       a different point of the period each time.
#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioMixer.h"
#include "audio/WaveData.h"
#include "bench/common/CpuFeatures.h"
#include "bench/common/Ratio.h"
#include "platform/midi/MidiPlayer.h"
#include "platform/sound/SoundDevice.h"
#include "testing/AudioFixtures.h"

using namespace platform::sound;
namespace fs = std::filesystem;

namespace {

const fs::path& Folder() {
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / "engine-bench-audio";
        fs::create_directories(f);
        for (int i = 0; i < 60; ++i) {
            fixtures::WriteFile((f / ("fx" + std::to_string(i) + ".wav")).string(),
                                fixtures::MakeWav({22050, 1, 16, 22050, fixtures::Wave::Sine, 6000, 200.0 + 20 * i}));
        }
        for (int i = 0; i < 4; ++i)
            fixtures::WriteFile((f / ("track" + std::to_string(i) + ".ogg")).string(),
                                fixtures::MakeOgg(44100, 4.0, 220.0 * (i + 1), 0.3));
        fixtures::WriteFile((f / "1.mid").string(), fixtures::MakeMidi(60, 96 * 64));
        return f;
    }();
    return folder;
}

int VolumeOf(int i) { return -(i % 10) * 200; }
int PanOf(int i) { return (i % 21 - 10) * 800; }

uint64_t ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

struct EngineLoad {
    std::vector<SoundBuffer*> buffers;
    std::unique_ptr<platform::midi::MidiPlayer> midi;
    EngineLoad(int effects, int tracks, bool withMidi) {
        SoundDevice::Acquire();
        for (int i = 0; i < effects; ++i) {
            CWaveData wave;
            wave.Parse(fixtures::ReadFile((Folder() / ("fx" + std::to_string(i) + ".wav")).string()));
            int result = 0;
            SoundBuffer* b = SoundDevice::CreateBuffer(wave.Format(), wave.DataSize(), kCtrlVolume | kCtrlPan, &result);
            b->Write(0, wave.Data(), wave.DataSize());
            b->SetVolume(VolumeOf(i));
            b->SetPan(PanOf(i));
            b->Play(true);
            buffers.push_back(b);
        }
        OpenMixer(nullptr, (Folder().string() + "/").c_str());
        for (int i = 0; i < tracks; ++i)
            PlayMusicFile(("track" + std::to_string(i) + ".ogg").c_str(), 0, 0, 0x7FFFFFFF);
        if (withMidi) {
            midi = std::make_unique<platform::midi::MidiPlayer>();
            midi->Open();
            midi->Load((Folder() / "1.mid").c_str());
            midi->Play(true);
        }
    }
    ~EngineLoad() {
        midi.reset();
        CloseMixer();
        for (SoundBuffer* b : buffers) b->Release();
        SoundDevice::Release();
    }
};

// The device's mixing callback run here, period by period, in manual
// rendering: the processor time of one second of output on this thread.
void BM_Engine(benchmark::State& state) {
    hooks::ManualRendering(true);
    {
        EngineLoad load(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0);
        std::vector<int16_t> out(kPeriodFrames * 2);
        for (int i = 0; i < 8; ++i) SoundDevice::Render(kPeriodFrames, out.data());  // warm up
        for (auto _ : state) {
            const uint64_t start = ThreadCpuNs();
            int frames = 0;
            for (; frames < kOutputRate; frames += kPeriodFrames) SoundDevice::Render(kPeriodFrames, out.data());
            const double seconds = (ThreadCpuNs() - start) / 1e9;
            state.SetIterationTime(seconds * kOutputRate / frames);
        }
    }
    hooks::ManualRendering(false);
}

// SDL_mixer's audio thread: frames mixed and its processor time, both read
// in the post-mix callback, which runs on that thread after each period.
std::mutex g_mixerLock;
uint64_t g_mixerFrames = 0, g_mixerCpuNs = 0;
void CountPostMix(void*, Uint8*, int len) {
    const uint64_t cpu = ThreadCpuNs();
    std::lock_guard<std::mutex> guard(g_mixerLock);
    g_mixerFrames += static_cast<uint64_t>(len / 4);
    g_mixerCpuNs = cpu;
}

struct sMixerMark_t {
    uint64_t frames, cpuNs;
};
sMixerMark_t MixerMark() {
    std::lock_guard<std::mutex> guard(g_mixerLock);
    return {g_mixerFrames, g_mixerCpuNs};
}

// Waits for SDL_mixer to mix 'frames' more frames; the mixing thread's
// processor time per 'frames' frames, in seconds.
double MixerCpuFor(uint64_t frames) {
    const sMixerMark_t start = MixerMark();
    sMixerMark_t now = start;
    while (now.frames < start.frames + frames) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        now = MixerMark();
    }
    return (now.cpuNs - start.cpuNs) / 1e9 * static_cast<double>(frames) / static_cast<double>(now.frames - start.frames);
}

void BM_SdlMixer(benchmark::State& state) {
    SDL_InitSubSystem(SDL_INIT_AUDIO);
    if (Mix_OpenAudio(kOutputRate, AUDIO_S16LSB, 2, kPeriodFrames) < 0) {
        state.SkipWithError("Mix_OpenAudio failed");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    int effects = static_cast<int>(state.range(0));
    Mix_AllocateChannels(64);
    std::vector<Mix_Chunk*> chunks;
    for (int i = 0; i < effects; ++i) {
        Mix_Chunk* chunk = Mix_LoadWAV((Folder() / ("fx" + std::to_string(i) + ".wav")).c_str());
        chunks.push_back(chunk);
        int channel = Mix_PlayChannel(-1, chunk, -1);
        Mix_Volume(channel, static_cast<int>(128 * std::pow(10.0, VolumeOf(i) / 2000.0)));
        int pan = PanOf(i);
        Uint8 left = static_cast<Uint8>(255 * (pan > 0 ? std::pow(10.0, -pan / 2000.0) : 1.0));
        Uint8 right = static_cast<Uint8>(255 * (pan < 0 ? std::pow(10.0, pan / 2000.0) : 1.0));
        Mix_SetPanning(channel, left, right);
    }
    Mix_Music* music = Mix_LoadMUS((Folder() / "track0.ogg").c_str());
    Mix_PlayMusic(music, -1);
    Mix_SetPostMix(CountPostMix, nullptr);
    MixerCpuFor(8192);  // warm up
    for (auto _ : state) state.SetIterationTime(MixerCpuFor(kOutputRate));
    Mix_SetPostMix(nullptr, nullptr);
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    Mix_FreeMusic(music);
    for (Mix_Chunk* chunk : chunks) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Frames from the call to the first non-silent output frame, in manual rendering.
void BM_Latency(benchmark::State& state) {
    const bool music = state.range(0) != 0;
    hooks::ManualRendering(true);
    SoundDevice::Acquire();
    OpenMixer(nullptr, (Folder().string() + "/").c_str());
    CWaveData wave;
    wave.Parse(fixtures::ReadFile((Folder() / "fx0.wav").string()));
    int result = 0;
    SoundBuffer* b = SoundDevice::CreateBuffer(wave.Format(), wave.DataSize(), kCtrlVolume | kCtrlPan, &result);
    b->Write(0, wave.Data(), wave.DataSize());
    std::vector<int16_t> out(kPeriodFrames * 2);
    double total = 0, worst = 0;
    int runs = 0;
    for (auto _ : state) {
        // Move the call to another point of the music step each time.
        for (int k = 0; k < runs % 8; ++k) SoundDevice::Render(kPeriodFrames, out.data());
        int frames = 0;
        if (music) PlayMusicFile("track1.ogg", 0, 0, 1);
        else b->SetCurrentPosition(2000), b->Play(false);  // skip the sine's zero start
        bool heard = false;
        while (!heard && frames < 4 * kMusicFrames) {
            SoundDevice::Render(kPeriodFrames, out.data());
            for (int i = 0; i < kPeriodFrames && !heard; ++i) {
                if (out[2 * i] != 0) heard = true, frames += i + 1;
            }
            if (!heard) frames += kPeriodFrames;
        }
        // One period of output buffering by the driver comes on top.
        double latency = frames + kPeriodFrames;
        total += latency;
        worst = std::max(worst, latency);
        ++runs;
        if (music) FadeOutAllMusic(0);
        b->Stop();
        SoundDevice::Render(kMusicFrames, std::vector<int16_t>(kMusicFrames * 2).data());
    }
    state.counters["mean_frames"] = total / runs;
    state.counters["worst_frames"] = worst;
    state.counters["worst_ms"] = worst * 1000 / kOutputRate;
    b->Release();
    CloseMixer();
    SoundDevice::Release();
    hooks::ManualRendering(false);
}

BENCHMARK(BM_Engine)->Args({8, 1, 0})->Args({32, 1, 0})->Args({60, 1, 0})->Args({32, 4, 1})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SdlMixer)->Arg(8)->Arg(32)->Arg(60)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Latency)->Arg(0)->Arg(1)->Iterations(40);

}  // namespace

int main(int argc, char** argv) {
    // Unpaced disk output into /dev/null: the device runs as fast as it mixes.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    Folder();
    benchmark::Initialize(&argc, argv);
    bench::PrintCpuFeatures("bench-audio");
    bench::TimesReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (same run; mixing thread's processor time per second of output, engine / SDL_mixer,\n"
                "lower is better; SDL_mixer resampled its WAVs at load, the engine resamples while mixing):\n");
    for (int n : {8, 32, 60}) {
        char label[64];
        std::snprintf(label, sizeof label, "(a) %d effects + 1 Ogg track vs SDL_mixer", n);
        bench::PrintRatio(reporter.times, label, "BM_Engine/" + std::to_string(n) + "/1/0/iterations:5/manual_time",
                          "BM_SdlMixer/" + std::to_string(n) + "/iterations:5/manual_time", "time <= 1.0");
    }
    auto share = reporter.times.find("BM_Engine/32/4/1/iterations:5/manual_time");
    if (share != reporter.times.end())
        std::printf("(b) 32 effects + 4 Ogg tracks + MIDI%s: %.1f%% of one core (target < 5%%)\n",
                    platform::midi::MidiPlayer::Missing().empty() ? "" : " (MIDI silent: missing)",
                    share->second / 1000.0 * 100.0);
    std::printf("(c) latency: see worst_ms above (targets: Play 2,048 frames / 46 ms; PlayMusic 9,216 frames / 209 ms)\n");
    benchmark::Shutdown();
    return 0;
}
