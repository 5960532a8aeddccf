// The whole engine on SDL's disk driver: what the host asks for is read back
// from the PCM the driver wrote, with tolerances. Every wait is on the
// device's frame counter.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "audio/AudioTestSupport.h"
#include "platform/midi/MidiPlayer.h"
#include "platform/sound/SoundDevice.h"

using namespace platform::sound;

namespace {

struct Window {
    double left = 0;   // RMS
    double right = 0;
    double hz = 0;     // from zero crossings of the left channel
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        output = env.folder.temp / "audio.raw";
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        env.WriteIni({{"player", {"0=step", "1=loop"}}, {"bkmusic", {"0=theme"}}});
        env.WriteEffect("loop", {44100, 1, 16, 4410, fixtures::Wave::Dc, 10000});
        env.WriteMusic("theme.ogg", fixtures::MakeOgg(44100, 3.0, 441, 0.5));
        env.WriteMidi(1, fixtures::MakeMidi(60, 96 * 8));
    }
    void TearDown() override { setenv("SDL_DISKAUDIOFILE", "/dev/null", 1); }

    // Waits until 'frames' more frames than 'from' were rendered; returns 'from'.
    uint64_t WaitFrames(uint64_t from, uint64_t frames) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (SoundDevice::RenderedFrames() < from + frames && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GE(SoundDevice::RenderedFrames(), from + frames);
        return from;
    }
    uint64_t Now() { return SoundDevice::RenderedFrames(); }

    Window Measure(const std::vector<int16_t>& pcm, uint64_t at, uint64_t frames) {
        Window w;
        uint64_t first = at - base;
        int crossings = 0;
        double l = 0, r = 0;
        for (uint64_t i = first; i < first + frames && 2 * i + 1 < pcm.size(); ++i) {
            l += double(pcm[2 * i]) * pcm[2 * i];
            r += double(pcm[2 * i + 1]) * pcm[2 * i + 1];
            if (i > first && (pcm[2 * i - 2] < 0) != (pcm[2 * i] < 0)) ++crossings;
        }
        w.left = std::sqrt(l / frames);
        w.right = std::sqrt(r / frames);
        w.hz = crossings / 2.0 * 44100 / frames;
        return w;
    }

    AudioEngine env{false};
    std::string output;
    uint64_t base = 0;
};

TEST_F(EndToEnd, EffectsMusicPauseAndMidiInTheOutput) {
    CAudio& audio = env.Create();
    ASSERT_TRUE(audio.SystemReady());
    base = hooks::RenderedAtOpen();
    const uint64_t settle = 2 * kPeriodFrames;
    const uint64_t window = 4096;

    // Each mark is taken once the call has returned, so everything rendered
    // a period after it shows the call's effect.
    audio.Play(2, 1, 1, true, 0, 0, 0);
    uint64_t plain = Now();
    WaitFrames(plain, settle + window);

    audio.PlayEx(2, 1, 1, 0, 3, 0, 0, 0, 0, true);  // a second copy, right of the listener
    uint64_t right = Now();
    WaitFrames(right, settle + window);

    audio.StopAll();
    for (int i = 0; i < 3; ++i) audio.TimerHandler();
    uint64_t stopped = Now();
    WaitFrames(stopped, settle + window);

    audio.EnableMusic(1);
    audio.PlayMusic(11, 0, true);
    uint64_t music = Now();
    const uint64_t musicSettle = kMusicFrames + 2 * kPeriodFrames;
    WaitFrames(music, musicSettle + 22050);

    audio.PauseAll();
    uint64_t paused = Now();
    WaitFrames(paused, musicSettle + window);
    audio.StopAllMusic();

    audio.EnableMidi(1);
    audio.PlayMidi(1, false, 0, 0, 0, 0);
    uint64_t midi = Now();
    WaitFrames(midi, settle + 22050);
    audio.StopMidi(1);
    uint64_t midiStopped = Now();
    WaitFrames(midiStopped, settle + window);
    env.Destroy();  // closes the device, so the file is complete

    auto bytes = fixtures::ReadFile(output);
    std::vector<int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);

    Window a = Measure(pcm, plain + settle, window);
    EXPECT_NEAR(a.left, 8008, 50);
    EXPECT_NEAR(a.right, 8008, 50);
    Window b = Measure(pcm, right + settle, window);
    // The placed copy adds -503 on the right and -503 - 660 on the left.
    EXPECT_NEAR(b.right, a.right + 10000 * std::pow(10.0, -503 / 2000.0), 100);
    EXPECT_NEAR(b.left, a.left + 10000 * std::pow(10.0, -1163 / 2000.0), 100);
    Window c = Measure(pcm, stopped + settle, window);
    EXPECT_LT(c.left + c.right, 20);
    Window d = Measure(pcm, music + musicSettle, 22050);
    EXPECT_NEAR(d.hz, 441, 8);
    EXPECT_NEAR(d.left, 0.5 * 32767 / std::sqrt(2.0) * 92 / 128, 1000);
    Window e = Measure(pcm, paused + musicSettle, window);
    EXPECT_LT(e.left, 20);
    if (!platform::midi::MidiPlayer::Missing().empty()) {
        GTEST_SKIP() << "MIDI not checked: missing " << platform::midi::MidiPlayer::Missing();
    }
    Window f = Measure(pcm, midi + settle, 22050);
    EXPECT_GT(f.left, 100);
    Window g = Measure(pcm, midiStopped + settle + 2048, 2048);
    EXPECT_LT(g.left, f.left / 10);
}

}  // namespace
