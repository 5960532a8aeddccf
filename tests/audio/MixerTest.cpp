// The music mixer on the sound device, rendered by the test: steps of 8,192
// frames, fades, loops, pause, the four slots and the stream readers.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/AudioMixer.h"
#include "platform/sound/SoundDevice.h"
#include "testing/AudioFixtures.h"
#include "testing/TempDir.h"

using fixtures::Pcm;
using namespace platform::sound;

namespace {

// Each test gets a fresh temporary folder, an open mixer and manual rendering. SetUp turns
// rendering on before opening, and TearDown closes the mixer before turning it off. Samples
// advance only when a test calls Step.
class MixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        hooks::ManualRendering(true);
        // The trailing slash matters because track names are joined to this prefix, as the
        // missing-file message in ReadersByMagicAndExtension shows.
        ASSERT_TRUE(OpenMixer(nullptr, (temp.path() + "/").c_str()));
        // 8,192 frames at 44,100 Hz last about 185.8 ms, and the mixer must report 185.
        EXPECT_EQ(MixerMsPerStep(), 185);
    }
    void TearDown() override {
        CloseMixer();
        hooks::ManualRendering(false);
    }
    // Writes a 44.1 kHz stereo 16-bit WAV in which every sample equals value, so at full volume
    // each rendered sample equals it too.
    void Dc(const std::string& name, int frames, int value = 8000) {
        fixtures::WriteFile(temp / name, fixtures::MakeWav({44100, 2, 16, frames, fixtures::Wave::Dc, value}));
    }
    // Renders whole mixer steps of interleaved stereo, so frame i's left sample is out[2 * i] and
    // its right sample is out[2 * i + 1].
    std::vector<int16_t> Step(int steps = 1) {
        std::vector<int16_t> out(static_cast<size_t>(kMusicFrames) * 2 * steps);
        SoundDevice::Render(kMusicFrames * steps, out.data());
        return out;
    }
    TempDir temp;
};

TEST_F(MixerTest, FadeInTakesFiveStepsOfASecond) {
    Dc("a.wav", 100000);
    PlayMusicFile("a.wav", 1000, 0, 1);
    for (int k = 1; k <= 5; ++k) {
        auto out = Step();
        // 1000 ms over 185 ms steps gives 5 steps on a 0..128 volume scale. Step 1 is 128 / 5 =
        // 25, giving a sample of 8000 * 25 / 128 = 1562, and step 5 reaches 128.
        int volume = k * 128 / 5;
        EXPECT_EQ(out[0], 8000 * volume / 128) << k;
        // Equal first and last samples show the volume holds for a whole step rather than ramping
        // inside it.
        EXPECT_EQ(out.back(), 8000 * volume / 128) << k;
    }
    EXPECT_EQ(Step()[0], 8000);
}

TEST_F(MixerTest, TracksInEveryWavForm) {
    struct Form { const char* name; int bits; bool isFloat; bool extensible; };
    const Form forms[] = {{"ext16.wav", 16, false, true}, {"int24.wav", 24, false, false},
                          {"ext32.wav", 32, false, true}, {"float.wav", 32, true, false}};
    for (const Form& f : forms) {
        fixtures::WriteFile(temp / f.name,
                            fixtures::MakeWav({44100, 2, f.bits, 100000, fixtures::Wave::Dc, 8000, 0, f.isFloat, f.extensible}));
        PlayMusicFile(f.name, 0, 0, 1);
        EXPECT_TRUE(IsMusicPlaying(f.name)) << f.name;
        EXPECT_EQ(Step()[0], 8000) << f.name;
        // Fading out and stepping frees the slot before the next form, since only four tracks fit
        // at once.
        FadeOutMusicFile(f.name, 0);
        Step();
    }
}

// 100 ms is less than one 185 ms step, so there is no ramp and the first step is already at full
// level.
TEST_F(MixerTest, FadeInShorterThanAStepStartsAtTheVolume) {
    Dc("a.wav", 100000);
    PlayMusicFile("a.wav", 100, 0, 1);
    EXPECT_EQ(Step()[0], 8000);
}

TEST_F(MixerTest, FadeOutOfZeroHaltsAtTheNextStepAndReplayRestarts) {
    Dc("a.wav", 100000);
    PlayMusicFile("a.wav", 0, 0, 1);
    EXPECT_EQ(Step()[0], 8000);
    FadeOutMusicFile("a.wav", 0);
    // A zero fade-out still counts as playing until the next step renders.
    EXPECT_TRUE(IsMusicPlaying("a.wav"));
    auto out = Step();
    EXPECT_EQ(out[0], 0);
    EXPECT_FALSE(IsMusicPlaying("a.wav"));
    PlayMusicFile("a.wav", 0, 0, 1);
    EXPECT_EQ(Step()[0], 8000);
}

TEST_F(MixerTest, FadeOutStepsDownMonotonically) {
    Dc("a.wav", 200000);
    PlayMusicFile("a.wav", 0, 0, 1);
    Step();
    FadeOutMusicFile("a.wav", 740);  // four steps: 3/4, 2/4, 1/4, 0
    int last = 8000;
    for (int k = 0; k < 4; ++k) {
        int v = Step()[0];
        EXPECT_LT(v, last);
        last = v;
    }
    EXPECT_EQ(last, 0);
    // Once the level reaches zero, the track stays silent and stops counting as playing.
    EXPECT_EQ(Step()[0], 0);
    EXPECT_FALSE(IsMusicPlaying("a.wav"));
}

TEST_F(MixerTest, LoopsOnceOrForever) {
    Dc("once.wav", 10000);
    PlayMusicFile("once.wav", 0, 0, 1);
    // Two steps are 16,384 frames. Frame 9,999 is the last frame of the file, and frame 10,000 is
    // already silence.
    auto out = Step(2);
    EXPECT_EQ(out[2 * 9999], 8000);
    EXPECT_EQ(out[2 * 10000], 0);
    // Only after one more step does the finished track stop counting as playing.
    Step();
    EXPECT_FALSE(IsMusicPlaying("once.wav"));

    Dc("loop.wav", 10000);
    // With the huge loop count, 10,000 frames repeat across five steps of 40,960 frames, wrapping
    // at 10,000, 20,000, 30,000 and 40,000.
    PlayMusicFile("loop.wav", 0, 0, 0x7FFFFFFF);
    out = Step(5);
    for (size_t i = 0; i < out.size(); i += 2) ASSERT_EQ(out[i], 8000) << i / 2;  // no gap at the wraps
    EXPECT_TRUE(IsMusicPlaying("loop.wav"));
}

TEST_F(MixerTest, FifthNameNeedsAnEndedTrack) {
    // Each track is 1000, so four of them mixed together give 4000.
    for (const char* name : {"1.wav", "2.wav", "3.wav", "4.wav", "5.wav"}) Dc(name, 100000, 1000);
    for (const char* name : {"1.wav", "2.wav", "3.wav", "4.wav"}) PlayMusicFile(name, 0, 0, 1);
    // All four slots are taken, so the fifth name is refused and the error is set.
    PlayMusicFile("5.wav", 0, 0, 1);
    EXPECT_FALSE(IsMusicPlaying("5.wav"));
    EXPECT_EQ(MixerError(), "No more music space,just free the stoped!");
    EXPECT_EQ(Step()[0], 4000);
    // Fading one track out and stepping ends it, which frees its slot for 5.wav. The mix stays at
    // four tracks, giving 4000.
    FadeOutMusicFile("2.wav", 0);
    Step();
    PlayMusicFile("5.wav", 0, 0, 1);
    EXPECT_TRUE(IsMusicPlaying("5.wav"));
    EXPECT_EQ(Step()[0], 4000);
}

TEST_F(MixerTest, PauseSilencesAndResumeGoesOn) {
    Dc("a.wav", 100000);
    PlayMusicFile("a.wav", 0, 0, 1);
    Step();
    PauseAllMusic();
    // Paused tracks render silence yet still count as playing.
    EXPECT_EQ(Step()[0], 0);
    EXPECT_TRUE(IsMusicPlaying("a.wav"));
    PlayMusicFile("a.wav", 0, 0, 1);  // a paused name resumes
    EXPECT_EQ(Step()[0], 8000);
    PauseAllMusic();
    ResumeAllMusic();
    EXPECT_EQ(Step()[0], 8000);
}

TEST_F(MixerTest, RestartRevivesOnlyWhatWasPlaying) {
    Dc("a.wav", 100000);
    Dc("b.wav", 100000, 1000);
    PlayMusicFile("a.wav", 0, 0, 1);
    PlayMusicFile("b.wav", 0, 0, 1);
    FadeOutMusicFile("b.wav", 0);
    Step();
    // b.wav ended in the previous step, so only a.wav comes back, at 8000 on its own.
    RestartAllMusic(0);
    EXPECT_EQ(Step()[0], 8000);
    EXPECT_FALSE(IsMusicPlaying("b.wav"));
}

TEST_F(MixerTest, VolumeIsOneScaleUpTo128) {
    Dc("a.wav", 100000);
    // Volume 64 of 128 halves the 8000 samples to 4000.
    PlayMusicFile("a.wav", 0, 64, 1);
    EXPECT_EQ(MixerVolume(), 64);
    EXPECT_EQ(Step()[0], 4000);
    SetMusicVolume(129);
    SetMusicVolume(-1);
    // Values outside 0..128 are ignored, so the volume stays at 64.
    EXPECT_EQ(MixerVolume(), 64);
    SetMusicVolume(128);
    EXPECT_EQ(Step()[0], 8000);
}

TEST_F(MixerTest, ReadersByMagicAndExtension) {
    // This is WAV content under an .ogg name, and it must still play.
    fixtures::WriteFile(temp / "riff.ogg", fixtures::MakeWav({44100, 1, 16, 100000, fixtures::Wave::Dc, 3000}));
    fixtures::WriteFile(temp / "x.mp3", fixtures::Mp3Bytes());
    auto damaged = fixtures::MakeOgg(44100, 0.5, 441, 0.5);
    // Scrambling the first 200 bytes leaves an Ogg file that must fail to open.
    for (size_t i = 0; i < 200 && i < damaged.size(); ++i) damaged[i] ^= 0x5A;
    fixtures::WriteFile(temp / "bad.ogg", damaged);
    fixtures::WriteFile(temp / "aiff.dat", fixtures::MakeAiff({22050, 1, 8, 50000, fixtures::Wave::Dc, 4096}));
    PlayMusicFile("riff.ogg", 0, 0, 1);
    EXPECT_TRUE(IsMusicPlaying("riff.ogg"));
    PlayMusicFile("x.mp3", 0, 0, 1);
    EXPECT_EQ(MixerError(), "Unrecognized music format");
    PlayMusicFile("bad.ogg", 0, 0, 1);
    EXPECT_FALSE(IsMusicPlaying("bad.ogg"));
    PlayMusicFile("missing.ogg", 0, 0, 1);
    EXPECT_EQ(MixerError(), "Couldn't read from '" + temp.path() + "/missing.ogg'");
    PlayMusicFile("aiff.dat", 0, 0, 1);
    auto out = Step();
    // riff.ogg and aiff.dat are both playing, so the mix adds 3000 and 4096. Both are mono, and
    // each appears equally in left and right.
    EXPECT_EQ(out[0], 3000 + 4096);
    EXPECT_EQ(out[1], 3000 + 4096);
}

// Frequency from zero crossings and level as RMS, over the left channel.
void Measure(const std::vector<int16_t>& out, size_t from, size_t frames, double* hz, double* rms) {
    int crossings = 0;
    double sum = 0;
    for (size_t i = from; i < from + frames; ++i) {
        sum += static_cast<double>(out[2 * i]) * out[2 * i];
        // A crossing is a sign change between neighbouring left samples, with zero counted as
        // positive. A sine has two per cycle, so a 441 Hz sine over 22,050 frames gives about 441
        // crossings, and 441 / 2 * 44100 / 22050 = 441 Hz.
        if (i > from && (out[2 * i - 2] < 0) != (out[2 * i] < 0)) ++crossings;
    }
    *hz = crossings / 2.0 * 44100.0 / frames;
    *rms = std::sqrt(sum / frames);
}

TEST_F(MixerTest, OggAtEitherRateKeepsFrequencyAndLevel) {
    for (int rate : {44100, 22050}) {
        std::string name = "sine" + std::to_string(rate) + ".ogg";
        fixtures::WriteFile(temp / name, fixtures::MakeOgg(rate, 2.0, 441, 0.5));
        PlayMusicFile(name.c_str(), 0, 0, 1);
        auto out = Step(4);
        double hz, rms;
        // Four steps are 32,768 frames. The measurement starts 4,410 frames (0.1 s) in and covers
        // half a second, well inside the render.
        Measure(out, 4410, 22050, &hz, &rms);
        EXPECT_NEAR(hz, 441, 5) << rate;
        // A sine at half of full scale has an RMS of 0.5 * 32767 / sqrt 2, about 11,585.
        EXPECT_NEAR(rms, 0.5 * 32767 / std::sqrt(2.0), 800) << rate;
        FadeOutAllMusic(0);
        Step();
    }
}

// Without the fixture no mixer is open, so playing does nothing and the volume reads -1. With the
// music open made to fail, OpenMixer returns false and the sound device stays closed.
TEST(MixerClosed, OperationsDoNothing) {
    PlayMusicFile("a.ogg", 0, 0, 1);
    EXPECT_FALSE(IsMusicPlaying("a.ogg"));
    SetMusicVolume(5);
    EXPECT_EQ(MixerVolume(), -1);
    hooks::ManualRendering(true);
    hooks::FailMusicOpen(true);
    EXPECT_FALSE(OpenMixer(nullptr, "/tmp/"));
    hooks::FailMusicOpen(false);
    hooks::ManualRendering(false);
    EXPECT_FALSE(SoundDevice::IsOpen());
}

}  // namespace
