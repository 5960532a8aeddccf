// The sound device and its effect buffers, rendered by the test itself
// (manual rendering) so every output sample can be checked exactly; one test
// opens the real SDL device on the disk driver.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/sound/SoundDevice.h"

using namespace platform::sound;

namespace {

// Builds a plain PCM format with derived sizes. For example, 2 channels of 16 bits give blockAlign
// 4, and at 44100 Hz that is 176400 bytes per second.
WaveFormat Pcm(int channels, int bits, int rate) {
    WaveFormat f;
    f.channels = static_cast<uint16_t>(channels);
    f.bitsPerSample = static_cast<uint16_t>(bits);
    f.samplesPerSec = static_cast<uint32_t>(rate);
    f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.avgBytesPerSec = f.blockAlign * f.samplesPerSec;
    return f;
}

// Manual rendering is switched on before the device is acquired, so only the test's Render calls
// mix audio. TearDown releases the buffers before the device and then checks that none are left
// alive.
class ManualDevice : public ::testing::Test {
protected:
    void SetUp() override {
        hooks::ManualRendering(true);
        ASSERT_TRUE(SoundDevice::Acquire());
    }
    void TearDown() override {
        for (SoundBuffer* b : m_buffers) b->Release();
        SoundDevice::Release();
        hooks::ManualRendering(false);
        EXPECT_EQ(hooks::LiveBuffers(), 0);
    }
    // A 16-bit mono buffer holding 'samples'.
    SoundBuffer* Mono16(const std::vector<int16_t>& samples, int rate = kOutputRate) {
        int result = 0;
        SoundBuffer* b = SoundDevice::CreateBuffer(Pcm(1, 16, rate), static_cast<uint32_t>(samples.size() * 2),
                                                   kCtrlVolume | kCtrlPan, &result);
        EXPECT_EQ(result, kOk);
        EXPECT_EQ(b->Write(0, samples.data(), static_cast<uint32_t>(samples.size() * 2)), kOk);
        m_buffers.push_back(b);
        return b;
    }
    std::vector<int16_t> Render(int frames) {
        // Output is interleaved 16-bit stereo, two values per frame, with left at even indexes.
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        SoundDevice::Render(frames, out.data());
        return out;
    }
    std::vector<SoundBuffer*> m_buffers;
};

TEST(SoundFormat, AcceptsOnlyPlainPcm) {
    struct Case { WaveFormat format; bool ok; };
    WaveFormat badAlign = Pcm(2, 16, 44100);
    badAlign.blockAlign = 2;
    WaveFormat notPcm = Pcm(1, 16, 44100);
    notPcm.formatTag = 3;
    // Accepted formats have 1 or 2 channels, 8 or 16 bits, a rate from 100 to 200000 and a
    // blockAlign matching the channels and bits.
    const Case cases[] = {
        {Pcm(1, 8, 22050), true},   {Pcm(2, 16, 48000), true},  {Pcm(1, 16, 100), true},
        {Pcm(2, 8, 200000), true},  {Pcm(1, 16, 99), false},   {Pcm(1, 16, 200001), false},
        {Pcm(3, 16, 44100), false}, {Pcm(1, 24, 44100), false}, {badAlign, false},
        {notPcm, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSupportedFormat(c.format), c.ok) << c.format.channels << " " << c.format.bitsPerSample;
}

TEST_F(ManualDevice, VolumeGainIsTenToTheLevelOverTwoThousand) {
    SoundBuffer* b = Mono16(std::vector<int16_t>(4096, 10000));
    struct Case { int volume; int expected; };
    // The gain is 10^(volume / 2000). -2000 gives 0.1 (1000), -6000 gives 0.001 (10), and -10000
    // gives silence.
    for (const Case& c : {Case{0, 10000}, Case{-2000, 1000}, Case{-6000, 10}, Case{-10000, 0}}) {
        ASSERT_EQ(b->SetVolume(c.volume), kOk);
        ASSERT_EQ(b->Play(true), kOk);
        auto out = Render(8);
        EXPECT_EQ(out[0], c.expected) << c.volume;
        EXPECT_EQ(out[1], c.expected) << c.volume;
    }
    // Out of range is refused and the old volume stays.
    EXPECT_EQ(b->SetVolume(1), kInvalidParam);
    EXPECT_EQ(b->SetVolume(-10001), kInvalidParam);
    int volume = 1;
    b->GetVolume(&volume);
    // The refused values left the last accepted volume, -10000, in place.
    EXPECT_EQ(volume, -10000);
}

TEST_F(ManualDevice, PanLowersTheOtherChannel) {
    SoundBuffer* b = Mono16(std::vector<int16_t>(4096, 10000));
    ASSERT_EQ(b->Play(true), kOk);
    struct Case { int pan; int left; int right; };
    // A positive pan divides the left channel by 10^(pan / 2000), and a negative pan divides the
    // right. So 2000 leaves 1000 on the left, and -4000 leaves 100 on the right.
    for (const Case& c : {Case{2000, 1000, 10000}, Case{-2000, 10000, 1000}, Case{0, 10000, 10000},
                          Case{-4000, 10000, 100}}) {
        ASSERT_EQ(b->SetPan(c.pan), kOk);
        auto out = Render(4);
        EXPECT_EQ(out[0], c.left) << c.pan;
        EXPECT_EQ(out[1], c.right) << c.pan;
    }
    // A refused pan keeps the previous one (-4000).
    EXPECT_EQ(b->SetPan(20000), kInvalidParam);
    EXPECT_EQ(b->SetPan(-10001), kInvalidParam);
    auto out = Render(4);
    EXPECT_EQ(out[0], 10000);
    EXPECT_EQ(out[1], 100);
}

TEST_F(ManualDevice, LoopWrapsSampleExactly) {
    std::vector<int16_t> ramp(100);
    for (int i = 0; i < 100; ++i) ramp[i] = static_cast<int16_t>(i * 10);
    SoundBuffer* b = Mono16(ramp);
    ASSERT_EQ(b->Play(true), kOk);
    auto out = Render(350);
    // Frame k plays sample k % 100 with no gap at the wrap; frame 250, for example, plays sample
    // 50, which is 500.
    for (int k = 0; k < 350; ++k) ASSERT_EQ(out[2 * k], (k % 100) * 10) << k;
    uint32_t status = 0;
    b->GetStatus(&status);
    EXPECT_EQ(status, kStatusPlaying | kStatusLooping);
    uint32_t position = 0;
    b->GetCurrentPosition(&position);
    // 350 frames into a 100-frame loop leaves the position at frame 50, reported in bytes as 100.
    EXPECT_EQ(position, 50u * 2);
}

TEST_F(ManualDevice, NonLoopingBufferEndsAndClearsItsPlayingBit) {
    SoundBuffer* b = Mono16(std::vector<int16_t>(100, 5000));
    ASSERT_EQ(b->Play(false), kOk);
    auto out = Render(150);
    for (int k = 0; k < 100; ++k) ASSERT_EQ(out[2 * k], 5000) << k;
    // Once the 100 frames are used up, the buffer contributes silence.
    for (int k = 100; k < 150; ++k) ASSERT_EQ(out[2 * k], 0) << k;
    uint32_t status = 1;
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u);
}

// Stop halts at frame 300, so the second render does not advance it; the position is 600 bytes.
TEST_F(ManualDevice, StopKeepsThePosition) {
    SoundBuffer* b = Mono16(std::vector<int16_t>(1000, 1));
    b->Play(false);
    Render(300);
    b->Stop();
    Render(300);
    uint32_t position = 0;
    b->GetCurrentPosition(&position);
    EXPECT_EQ(position, 300u * 2);
}

TEST_F(ManualDevice, ResamplesFromTheBuffersOwnRate) {
    struct Case { int rate; uint32_t framesAfter1000; };
    // The output runs at 44100 Hz, and each output frame advances rate / 44100 source frames. So
    // 48000 gives 1000 * 48000 / 44100 = 1088.4, truncated to 1088, and 11025 gives 250.
    for (const Case& c : {Case{22050, 500}, Case{48000, 1088}, Case{44100, 1000}, Case{11025, 250}}) {
        SoundBuffer* b = Mono16(std::vector<int16_t>(10000, 1000), c.rate);
        b->Play(false);
        auto out = Render(1000);
        uint32_t position = 0;
        b->GetCurrentPosition(&position);
        EXPECT_EQ(position / 2, c.framesAfter1000) << c.rate;
        EXPECT_EQ(out[1998], 1000) << c.rate;  // DC stays DC through interpolation
        b->Stop();
    }
    // Linear interpolation halfway between two samples.
    SoundBuffer* b = Mono16({0, 1000, 2000, 3000}, 22050);
    b->Play(false);
    auto out = Render(4);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 500);
    EXPECT_EQ(out[4], 1000);
    EXPECT_EQ(out[6], 1500);
}

TEST_F(ManualDevice, EightBitStereoAndClipping) {
    int result = 0;
    // Eight bytes hold four stereo 8-bit frames. Unsigned 8-bit samples centre on 128: 255 becomes
    // (255 - 128) * 256 = 32512, 0 becomes -32768 and 128 becomes 0.
    SoundBuffer* b = SoundDevice::CreateBuffer(Pcm(2, 8, 44100), 8, kCtrlVolume, &result);
    m_buffers.push_back(b);
    const uint8_t frames[8] = {255, 0, 128, 128, 255, 0, 128, 128};
    b->Write(0, frames, 8);
    b->Play(false);
    auto out = Render(2);
    EXPECT_EQ(out[0], 32512);
    EXPECT_EQ(out[1], -32768);
    EXPECT_EQ(out[2], 0);
    // Two buffers of 30000 sum to 60000, which is clipped to 32767.
    SoundBuffer* a = Mono16(std::vector<int16_t>(16, 30000));
    SoundBuffer* c = Mono16(std::vector<int16_t>(16, 30000));
    a->Play(false);
    c->Play(false);
    out = Render(2);
    EXPECT_EQ(out[0], 32767);
    // A pan without pan control is refused.
    EXPECT_EQ(b->SetPan(100), kInvalidParam);
}

TEST_F(ManualDevice, LostBufferRefusesPlayUntilRestored) {
    SoundBuffer* b = Mono16(std::vector<int16_t>(100, 7000));
    b->Play(true);
    // After a loss the status is exactly lost, and Play is refused until Restore.
    b->SimulateLoss();
    uint32_t status = 0;
    b->GetStatus(&status);
    EXPECT_EQ(status, kStatusLost);
    EXPECT_EQ(b->Play(false), kBufferLost);
    EXPECT_EQ(b->Restore(), kOk);
    EXPECT_EQ(b->Play(false), kOk);
    auto out = Render(2);
    EXPECT_EQ(out[0], 0);  // contents are gone until written again
}

TEST_F(ManualDevice, RefusedBuffersAndHooks) {
    int result = 0;
    // A size of zero is refused, 3 bytes is not a whole number of 2-byte frames, and 9 channels is
    // unsupported.
    EXPECT_EQ(SoundDevice::CreateBuffer(Pcm(1, 16, 44100), 0, 0, &result), nullptr);
    EXPECT_EQ(result, kInvalidParam);
    EXPECT_EQ(SoundDevice::CreateBuffer(Pcm(1, 16, 44100), 3, 0, &result), nullptr);
    EXPECT_EQ(SoundDevice::CreateBuffer(Pcm(9, 16, 44100), 36, 0, &result), nullptr);
    // The hook makes creation fail as if no device existed.
    hooks::FailBuffer(true);
    EXPECT_EQ(SoundDevice::CreateBuffer(Pcm(1, 16, 44100), 4, 0, &result), nullptr);
    EXPECT_EQ(result, kNoDevice);
    hooks::FailBuffer(false);
    SoundBuffer* b = Mono16({1, 2});
    // Writing 4 bytes at offset 2 would end at 6, past the 4-byte buffer; position 6 is past the
    // end as well.
    EXPECT_EQ(b->Write(2, "ab", 4), kInvalidParam);
    EXPECT_EQ(b->SetCurrentPosition(6), kInvalidParam);
}

int g_fills = 0;
// Checks that each request is kMusicFrames stereo 16-bit frames (4 bytes each). It adds base plus
// the fill count to every sample, so each fill shows in the output.
void CountingFill(void* user, uint8_t* stream, int bytes) {
    ++g_fills;
    EXPECT_EQ(bytes, kMusicFrames * 4);
    int16_t value = static_cast<int16_t>(*static_cast<int*>(user) + g_fills);
    auto* samples = reinterpret_cast<int16_t*>(stream);
    for (int i = 0; i < bytes / 2; ++i) samples[i] += value;
}

TEST_F(ManualDevice, MusicIsFilledOncePerEightThousandFrames) {
    int base = 100;
    MusicSpec obtained;
    obtained.samples = 0;
    g_fills = 0;
    ASSERT_TRUE(SoundDevice::OpenMusic(MusicSpec{}, &obtained, CountingFill, &base));
    EXPECT_EQ(obtained.samples, kMusicFrames);
    EXPECT_EQ(obtained.frequency, 44100);
    // The first fill happens as music is first needed, making out[0] 100 + 1. Eight periods use no
    // second fill.
    auto out = Render(kPeriodFrames * 8);
    EXPECT_EQ(g_fills, 1);
    EXPECT_EQ(out[0], 101);
    // The next period needs a second fill, so the output starts at 100 + 2.
    out = Render(kPeriodFrames);
    EXPECT_EQ(g_fills, 2);
    EXPECT_EQ(out[0], 102);
    SoundDevice::CloseMusic();
    // After CloseMusic the output is silent again.
    out = Render(4);
    EXPECT_EQ(out[0], 0);
    // The hook makes OpenMusic fail.
    hooks::FailMusicOpen(true);
    EXPECT_FALSE(SoundDevice::OpenMusic(MusicSpec{}, &obtained, CountingFill, &base));
    hooks::FailMusicOpen(false);
}

TEST_F(ManualDevice, MidiRendererIsAdded) {
    // The renderer's float samples are scaled by 32768: 0.5 becomes 16384 and -0.25 becomes -8192.
    SoundDevice::SetMidiRenderer([](int frames, float* l, float* r) {
        for (int i = 0; i < frames; ++i) {
            l[i] = 0.5f;
            r[i] = -0.25f;
        }
    });
    auto out = Render(3);
    EXPECT_EQ(out[0], 16384);
    EXPECT_EQ(out[1], -8192);
    SoundDevice::SetMidiRenderer(nullptr);
}

TEST(SoundDeviceLife, FailedDeviceAcquiresNothing) {
    hooks::FailDevice(true);
    EXPECT_FALSE(SoundDevice::Acquire());
    EXPECT_FALSE(SoundDevice::IsOpen());
    hooks::FailDevice(false);
    // With the hook cleared but no device open, creating a buffer still fails with kNoDevice.
    int result = 0;
    EXPECT_EQ(SoundDevice::CreateBuffer(Pcm(1, 16, 44100), 4, 0, &result), nullptr);
    EXPECT_EQ(result, kNoDevice);
}

// The real SDL device on the disk driver: the callback renders on SDL's thread.
TEST(SoundDeviceLife, SdlDeviceRendersOnItsOwnThreadUntilTheLastUserLeaves) {
    // Acquire is counted: two acquires open the SDL device once, and only the second Release
    // closes it.
    int opens = hooks::SdlOpens();
    ASSERT_TRUE(SoundDevice::Acquire());
    ASSERT_TRUE(SoundDevice::Acquire());
    EXPECT_EQ(hooks::SdlOpens(), opens + 1);
    uint64_t start = SoundDevice::RenderedFrames();
    // The test waits up to 20 s, yielding, for SDL's own thread to render four periods, so a slow
    // machine does not hang the test.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (SoundDevice::RenderedFrames() < start + 4 * kPeriodFrames && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_GE(SoundDevice::RenderedFrames(), start + 4 * kPeriodFrames);
    SoundDevice::Release();
    EXPECT_TRUE(SoundDevice::IsOpen());
    SoundDevice::Release();
    EXPECT_FALSE(SoundDevice::IsOpen());
}

}  // namespace
