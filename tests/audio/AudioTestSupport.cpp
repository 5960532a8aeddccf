/*
 * Builds a client folder with the directories the engine reads, writes sound tables, effects,
 * music and MIDI into it, and then creates the engine through CreateEngine. Files must be written
 * before Create for the table to be seen. With manual rendering, tests pull frames through Render
 * instead of a running device. Destroy tears the engine down and hands the host back to the
 * folder. ReturnsInTime runs a call on its own thread so that a hang ends the run.
 */
#include "audio/AudioTestSupport.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "root/Engine.h"
#include "engine/EngineInterface.h"
#include "platform/sound/SoundDevice.h"

AudioEngine::AudioEngine(bool manualRendering) : manual(manualRendering) {
    // The mode is set on the device before any engine opens it; the destructor sets it back to off
    // for tests that use the real device.
    platform::sound::hooks::ManualRendering(manual);
    folder.MakeCatalogue("Data/Data1.qar.hash", {});
    std::filesystem::create_directories(folder.Path("Data/Data1/music/default"));
    std::filesystem::create_directories(folder.Path("music/Background"));
}

AudioEngine::~AudioEngine() {
    Destroy();
    platform::sound::hooks::ManualRendering(false);
}

void AudioEngine::WriteIni(const std::vector<std::pair<std::string, std::vector<std::string>>>& sections) {
    fixtures::WriteFile(folder.Path("ini/music.ini"), fixtures::MakeIni(sections));
}

void AudioEngine::WriteEffect(const std::string& name, const fixtures::Pcm& pcm) {
    fixtures::WriteFile(folder.Path("Data/Data1/music/default/" + name + ".wav"), fixtures::MakeWav(pcm));
}

void AudioEngine::RemoveEffect(const std::string& name) {
    std::filesystem::remove(folder.Path("Data/Data1/music/default/" + name + ".wav"));
}

void AudioEngine::WriteMusic(const std::string& file, const std::vector<uint8_t>& bytes) {
    fixtures::WriteFile(folder.Path("music/Background/" + file), bytes);
}

void AudioEngine::WriteMidi(int number, const std::vector<uint8_t>& bytes) {
    fixtures::WriteFile(folder.Path("music/midi/" + std::to_string(number) + ".mid"), bytes);
}

CAudio& AudioEngine::Create() {
    CEngineInterface* root = CreateEngine(&folder.host);
    root->GetStreamManagerInterface()->LoadHashFiles();
    audio = static_cast<CAudio*>(root->GetAudioInterface());
    return *audio;
}

void AudioEngine::Destroy() {
    // Does nothing when no engine exists, so the destructor may follow an explicit Destroy.
    if (!audio) return;
    DestroyEngine();
    audio = nullptr;
    SetHost(&folder.host);  // the folder's destructor forgets it again
}

std::vector<int16_t> AudioEngine::Render(int frames) {
    // Output is interleaved stereo, so frames × 2 samples.
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    platform::sound::SoundDevice::Render(frames, out.data());
    return out;
}

int AudioEngine::LoadedSlots() {
    int n = 0;
    // Walks from the newest slot along the older links, capped at kSoundSlots + 1 so a chain that
    // links back on itself still ends.
    for (sSoundSlot_t* s = audio->LoadedHead(); s && n <= kSoundSlots; s = s->older) ++n;
    return n;
}

bool ReturnsInTime(const std::function<void()>& call, const std::function<void()>& unblock) {
    struct Done {
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
    };
    // The worker and the waiter share this state; the worker holds its own copy of 'call'.
    auto state = std::make_shared<Done>();
    std::thread thread([state, call] {
        call();
        std::lock_guard<std::mutex> lock(state->lock);
        state->done = true;
        state->changed.notify_all();
    });
    auto finished = [&] {
        std::unique_lock<std::mutex> lock(state->lock);
        return state->changed.wait_for(lock, std::chrono::seconds(10), [&] { return state->done; });
    };
    bool inTime = finished();
    if (!inTime && unblock) unblock();
    if (!inTime && !finished()) {
        std::fprintf(stderr, "%s: a call did not return within the hang guard's time\n",
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Joining a thread still blocked would hang the run, so the process exits at once without
        // running destructors.
        std::_Exit(1);
    }
    thread.join();
    return inTime;
}
