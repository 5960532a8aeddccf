// The WAV/AIFF parser and the sounds made from it, heard through Render.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "audio/SoundOutput.h"
#include "audio/WaveData.h"
#include "core/ByteOrder.h"
#include "platform/sound/SoundDevice.h"
#include "testing/AudioFixtures.h"
#include "tools/soundfiles/SoundFiles.h"

using fixtures::Pcm;
using namespace platform::sound;

namespace {

// For each rate, width and channel count, the WAV and AIFF writings of the same sine must parse to
// the same rate, channels and sample bytes. For example, 1000 stereo 16-bit frames give 1000 * 2 *
// 16 / 8 = 4000 bytes.
TEST(WaveData, ReadsEveryWrittenForm) {
    for (int rate : {22050, 44100, 48000}) {
        for (int bits : {8, 16}) {
            for (int channels : {1, 2}) {
                Pcm pcm{rate, channels, bits, 1000, fixtures::Wave::Sine, 8000, 441};
                for (bool aiff : {false, true}) {
                    CWaveData wave;
                    ASSERT_TRUE(wave.Parse(aiff ? fixtures::MakeAiff(pcm) : fixtures::MakeWav(pcm)))
                        << rate << " " << bits << " " << channels << " " << aiff;
                    EXPECT_EQ(wave.Format().samplesPerSec, static_cast<uint32_t>(rate));
                    EXPECT_EQ(wave.Format().channels, channels);
                    EXPECT_EQ(wave.DataSize(), 1000u * channels * bits / 8);
                    auto expected = fixtures::PcmBytes(pcm);
                    EXPECT_EQ(std::vector<uint8_t>(wave.Data(), wave.Data() + wave.DataSize()), expected);
                }
            }
        }
    }
}

// Every form our writer makes carries the same 16-bit samples; each parses
// to exactly those (8-bit stays 8-bit).
TEST(WaveData, ExtensibleWideAndFloatFormsBecomeTheMixersSamples) {
    struct Form { const char* what; int bits; bool isFloat; bool extensible; };
    const Form forms[] = {
        {"extensible 8-bit", 8, false, true},     {"extensible 16-bit", 16, false, true},
        {"24-bit", 24, false, false},             {"extensible 24-bit", 24, false, true},
        {"32-bit", 32, false, false},             {"extensible 32-bit", 32, false, true},
        {"float", 32, true, false},               {"extensible float", 32, true, true},
    };
    for (int channels : {1, 2}) {
        for (const Form& f : forms) {
            // pcm is the wide or extensible file. plain is the 16-bit (or 8-bit) writing of the
            // same sine, and its bytes are what the parse must produce.
            Pcm pcm{22050, channels, f.bits, 700, fixtures::Wave::Sine, 30000, 441, f.isFloat, f.extensible};
            Pcm plain{22050, channels, f.bits == 8 ? 8 : 16, 700, fixtures::Wave::Sine, 30000, 441};
            CWaveData wave;
            ASSERT_TRUE(wave.Parse(fixtures::MakeWav(pcm))) << f.what << " " << channels;
            // Every accepted form is rewritten as plain PCM with tag 1, at 16 bits, or at 8 bits
            // for 8-bit input.
            EXPECT_EQ(wave.Format().formatTag, 1) << f.what;
            EXPECT_EQ(wave.Format().bitsPerSample, plain.bits) << f.what;
            // Block align follows the new width, so stereo 24-bit input becomes 2 * 16 / 8 = 4
            // bytes per frame.
            EXPECT_EQ(wave.Format().blockAlign, channels * plain.bits / 8) << f.what;
            EXPECT_EQ(wave.Format().samplesPerSec, 22050u) << f.what;
            EXPECT_EQ(std::vector<uint8_t>(wave.Data(), wave.Data() + wave.DataSize()), fixtures::PcmBytes(plain))
                << f.what << " " << channels;
        }
    }
}

// One mono sample in each wide form, and the 16-bit sample it becomes.
TEST(WaveData, WideSamplesAreRoundedAndFloatsClipped) {
    // Builds a one-sample mono file from the low bits/8 bytes of raw, least significant byte
    // first.
    auto wav = [](int bits, bool isFloat, uint32_t raw) {
        std::vector<uint8_t> sample;
        for (int i = 0; i < bits / 8; ++i) sample.push_back(static_cast<uint8_t>(raw >> (8 * i)));
        using soundfiles::WavForm;
        return soundfiles::WavFile(sample, 1, 44100, bits, isFloat ? WavForm::Float : WavForm::Pcm);
    };
    // Copies a float's bit pattern into an integer without numeric conversion.
    auto floatBits = [](float f) {
        uint32_t raw;
        std::memcpy(&raw, &f, sizeof raw);
        return raw;
    };
    struct Case { const char* what; int bits; bool isFloat; uint32_t raw; int16_t expected; };
    // Integer cases expect halves to round upward. In 24-bit, one 16-bit step is 256 units, so
    // 0x80 is +0.5 and gives 1, 0x7F gives 0, -128 gives 0 and -129 gives -1. Float cases fit
    // scaling by 32768 with clipping: 0.5 gives 16384, 1 and 3 give 32767, -inf gives -32768 and
    // NaN gives 0.
    const Case cases[] = {
        {"24-bit top", 24, false, 0x7FFFFF, 32767},          {"24-bit bottom", 24, false, 0x800000, -32768},
        {"24-bit half up", 24, false, 0x000080, 1},          {"24-bit under half", 24, false, 0x00007F, 0},
        {"24-bit -half", 24, false, 0xFFFF80, 0},            {"24-bit under -half", 24, false, 0xFFFF7F, -1},
        {"32-bit top", 32, false, 0x7FFFFFFF, 32767},        {"32-bit bottom", 32, false, 0x80000000, -32768},
        {"32-bit half up", 32, false, 0x00008000, 1},        {"32-bit under half", 32, false, 0x00007FFF, 0},
        {"float 1", 32, true, floatBits(1.0f), 32767},       {"float -1", 32, true, floatBits(-1.0f), -32768},
        {"float 0.5", 32, true, floatBits(0.5f), 16384},     {"float 3", 32, true, floatBits(3.0f), 32767},
        {"float -inf", 32, true, floatBits(-INFINITY), -32768}, {"float NaN", 32, true, floatBits(NAN), 0},
    };
    for (const Case& c : cases) {
        CWaveData wave;
        ASSERT_TRUE(wave.Parse(wav(c.bits, c.isFloat, c.raw))) << c.what;
        // One mono 16-bit sample is two bytes.
        ASSERT_EQ(wave.DataSize(), 2u) << c.what;
        EXPECT_EQ(static_cast<int16_t>(ReadU16(wave.Data())), c.expected) << c.what;
    }
}

// Offsets in an extensible 16-bit mono WAV: tag 20, channels 22, block align
// 32, bits 34, extra size 36, sub-format GUID from 44.
TEST(WaveData, OtherFormsStayRefused) {
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    struct Case { const char* what; Pcm pcm; Edit edit; };
    // This is the baseline extensible file, and each edit below breaks it in a single field.
    const Pcm extensible{44100, 1, 16, 100, fixtures::Wave::Dc, 1000, 0, false, true};
    const Edit none = [](auto&) {};
    // Byte 44 is the first byte of the sub-format GUID and byte 59 is its last. Offset 16 holds
    // the fmt chunk size.
    const Case cases[] = {
        {"3 channels", {44100, 3, 16, 100}, none},
        {"extensible 6 channels", {44100, 6, 24, 100, fixtures::Wave::Dc, 1000, 0, false, true}, none},
        {"mu-law", extensible, [](auto& b) { WriteU16(b.data() + 20, 7); }},
        {"ADPCM", extensible, [](auto& b) { WriteU16(b.data() + 20, 2); }},
        {"extensible mu-law", extensible, [](auto& b) { b[44] = 7; }},
        {"extensible of another GUID family", extensible, [](auto& b) { b[59] = 0x72; }},
        {"extensible block of 16 bytes", extensible, [](auto& b) { WriteU32(b.data() + 16, 16); }},
        {"12-bit", extensible, [](auto& b) { WriteU16(b.data() + 34, 12); }},
        {"64-bit float", {44100, 1, 32, 100, fixtures::Wave::Dc, 1000, 0, true},
         [](auto& b) { WriteU16(b.data() + 34, 64); WriteU16(b.data() + 32, 8); }},
        {"24-bit with a wrong block align", {44100, 2, 24, 100}, [](auto& b) { WriteU16(b.data() + 32, 8); }},
    };
    for (const Case& c : cases) {
        auto bytes = fixtures::MakeWav(c.pcm);
        c.edit(bytes);
        CWaveData wave;
        // Every case must be refused, whatever the edit.
        EXPECT_FALSE(wave.Parse(bytes)) << c.what;
    }
}

// Offsets in a plain 16-bit mono WAV: fmt size 16, tag 20, channels 22,
// rate 24, block align 32, bits 34, data size 40, samples from 44.
TEST(WaveData, BadInputFailsCleanly) {
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    // These build edits that overwrite a 16- or 32-bit field at a byte offset.
    auto set16 = [](size_t at, uint16_t v) { return Edit([=](auto& b) { WriteU16(b.data() + at, v); }); };
    auto set32 = [](size_t at, uint32_t v) { return Edit([=](auto& b) { WriteU32(b.data() + at, v); }); };
    // ok is the expected parse result, and size is the expected data size when the parse succeeds.
    struct Case { const char* what; Edit edit; bool ok; uint32_t size; };
    // The base file holds 100 mono 16-bit frames, which is 200 data bytes. Oversized data and RIFF
    // sizes are accepted and cut to the 200 bytes present. An odd size of 7 drops to 6, and 51
    // surviving sample bytes give 50. Bad format fields, empty or missing data and a broken header
    // are refused.
    const Case cases[] = {
        {"data size past the file", set32(40, 100000), true, 200},
        {"data size 0xFFFFFFFF", set32(40, 0xFFFFFFFF), true, 200},
        {"odd data size", set32(40, 7), true, 6},
        {"RIFF size 0xFFFFFFFF", set32(4, 0xFFFFFFFF), true, 200},
        {"fmt under 16", set32(16, 8), false, 0},
        {"fmt size past the file", set32(16, 0xFFFFFFF0), false, 0},
        {"non-PCM tag", set16(20, 2), false, 0},
        {"0 channels", set16(22, 0), false, 0},
        {"9 channels", set16(22, 9), false, 0},
        {"rate 0", set32(24, 0), false, 0},
        {"rate 4e9", set32(24, 4000000000u), false, 0},
        {"block align 0", set16(32, 0), false, 0},
        {"24-bit", set16(34, 24), false, 0},
        {"empty data", [](auto& b) { WriteU32(b.data() + 40, 0); b.resize(44); }, false, 0},
        {"missing data", [](auto& b) { b.resize(36); }, false, 0},
        {"truncated in the data head", [](auto& b) { b.resize(42); }, false, 0},
        {"truncated samples", [](auto& b) { b.resize(44 + 51); }, true, 50},
        {"not RIFF", [](auto& b) { b[0] = 'X'; }, false, 0},
        {"too short", [](auto& b) { b.resize(10); }, false, 0},
    };
    Pcm pcm{44100, 1, 16, 100};
    for (const Case& c : cases) {
        auto bytes = fixtures::MakeWav(pcm);
        c.edit(bytes);
        CWaveData wave;
        EXPECT_EQ(wave.Parse(bytes), c.ok) << c.what;
        // The size is checked only when the parse succeeds.
        if (c.ok) {
            EXPECT_EQ(wave.DataSize(), c.size) << c.what;
        }
    }
}

// The 18-byte fmt chunk is the 16 base bytes plus the 2-byte extra-size field itself, which leaves
// no room for the claimed 65,535 extra bytes.
TEST(WaveData, NonPcmExtraBytesStayInsideFmt) {
    // A format block with tag 2 claiming 65,535 extra bytes in an 18-byte chunk.
    std::vector<uint8_t> b;
    fixtures::PutText(b, "RIFF");
    fixtures::PutU32(b, 0);
    fixtures::PutText(b, "WAVEfmt ");
    fixtures::PutU32(b, 18);
    // Tag 2, one channel.
    for (uint16_t v : {2, 1}) fixtures::PutU16(b, v);
    fixtures::PutU32(b, 44100);
    fixtures::PutU32(b, 88200);
    // Block align 2, 16 bits, then the claimed extra size.
    for (uint16_t v : {2, 16, 0xFFFF}) fixtures::PutU16(b, v);
    fixtures::PutText(b, "data");
    fixtures::PutU32(b, 4);
    // Four bytes of silent data.
    fixtures::PutU32(b, 0);
    CWaveData wave;
    EXPECT_FALSE(wave.Parse(b));  // not PCM, so not playable
    // The parse fails, but it still records the tag and keeps the extra bytes empty rather than
    // reading past the chunk.
    EXPECT_EQ(wave.FormatTag(), 2);
    EXPECT_TRUE(wave.Extra().empty());
}

TEST(WaveData, ChunkWalkAdvancesPastOddAndZeroSizedChunks) {
    Pcm pcm{44100, 1, 16, 10};
    auto plain = fixtures::MakeWav(pcm);
    // The first 36 bytes are the RIFF header and the fmt chunk. The RIFF size is left as written.
    std::vector<uint8_t> b(plain.begin(), plain.begin() + 36);
    fixtures::PutText(b, "junk");
    // A zero-length chunk must still move the walk past its 8-byte head.
    fixtures::PutU32(b, 0);
    fixtures::PutText(b, "odd ");
    // A 3-byte chunk is followed by one pad byte, so the walk must step over 4 bytes, not 3.
    fixtures::PutU32(b, 3);
    b.insert(b.end(), {1, 2, 3, 0});  // pad byte
    b.insert(b.end(), plain.begin() + 36, plain.end());
    CWaveData wave;
    ASSERT_TRUE(wave.Parse(b));
    // 10 mono 16-bit frames are 20 bytes.
    EXPECT_EQ(wave.DataSize(), 20u);
}

TEST(WaveData, AiffWithoutChunksOrWithAbsurdRate) {
    Pcm pcm{22050, 1, 16, 100};
    // The AIFF layout used here is a 12-byte FORM header, then a COMM chunk at 12 with an 8-byte
    // head and 18-byte body, then an SSND chunk at 12 + 8 + 18 = 38.
    auto good = fixtures::MakeAiff(pcm);
    auto noComm = good;
    std::memcpy(noComm.data() + 12, "COMX", 4);
    auto noSsnd = good;
    std::memcpy(noSsnd.data() + 12 + 8 + 18, "SSNX", 4);
    auto absurd = good;
    // Offset 28 is the first byte of the COMM sample rate, after the channels, frame count and
    // bits fields.
    absurd[12 + 8 + 8] = 0x7F;  // exponent far beyond any rate
    auto huge = good;
    // The SSND size sits right after its tag, at 42.
    WriteU32(huge.data() + 12 + 8 + 18 + 4, 0xFFFFFFFF);  // SSND size
    for (auto* bytes : {&noComm, &noSsnd, &absurd}) {
        CWaveData wave;
        EXPECT_FALSE(wave.Parse(*bytes));
    }
    CWaveData clamped;
    ASSERT_TRUE(clamped.Parse(huge));
    // The oversized SSND is cut to the 200 bytes of 100 mono 16-bit frames that are actually
    // present.
    EXPECT_EQ(clamped.DataSize(), 200u);
}

// Each test gets an output initialized under manual rendering and one CSound, which TearDown
// releases before rendering is turned off. sound is declared after output, so it is destroyed
// first.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        hooks::ManualRendering(true);
        ASSERT_EQ(output.Initialize(nullptr, 2, "music\\default\\"), kOk);
    }
    void TearDown() override {
        sound.ReleaseContents();
        hooks::ManualRendering(false);
    }
    // Renders frames of interleaved stereo, left sample first.
    std::vector<int16_t> Render(int frames) {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        SoundDevice::Render(frames, out.data());
        return out;
    }
    CSoundOutput output{nullptr};
    CSound sound;
};

TEST_F(SoundTest, PlaysWithVolumeAndPanAndFadesOut) {
    ASSERT_EQ(output.CreateFromBytes(&sound, fixtures::MakeWav({44100, 1, 16, 44100, fixtures::Wave::Dc, 10000}),
                                     kSoundCtrlFlags), kOk);
    EXPECT_EQ(sound.GetStatus(), CSound::kStopped);
    // A freshly created sound reports -10000 before any Play.
    EXPECT_EQ(sound.CurrentVolume(), -10000);
    // The expected samples fit hundredths of a decibel. At -2000 the right channel gets a tenth of
    // 10000, which is 1000. Panning 2000 to the right takes the left a further 20 dB down, to 100.
    ASSERT_EQ(sound.Play(0, false, -2000, 2000), kOk);
    auto out = Render(4);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[1], 1000);
    EXPECT_EQ(sound.GetStatus(), CSound::kPlaying);
    sound.SetVolume(0);
    EXPECT_EQ(sound.CurrentVolume(), 0);  // the fade starts from the volume last set
    // Starting from the 0 just set, each FadeStep lowers the volume by a growing amount: 1000,
    // then 2000, then 3000.
    EXPECT_EQ(sound.FadeStep(), -1000);
    EXPECT_EQ(sound.FadeStep(), -3000);
    EXPECT_EQ(sound.FadeStep(), -6000);
    sound.Stop();
    EXPECT_EQ(sound.GetStatus(), CSound::kStopped);
}

TEST_F(SoundTest, EffectsInEveryWavFormSound) {
    struct Form { const char* what; int bits; bool isFloat; bool extensible; };
    const Form forms[] = {{"extensible 16-bit", 16, false, true}, {"24-bit", 24, false, false},
                          {"32-bit", 32, false, true},             {"float", 32, true, false}};
    // Each form is released before the next, so each CreateFromBytes starts from an empty sound.
    for (const Form& f : forms) {
        Pcm pcm{44100, 2, f.bits, 100, fixtures::Wave::Dc, 5000, 0, f.isFloat, f.extensible};
        ASSERT_EQ(output.CreateFromBytes(&sound, fixtures::MakeWav(pcm), kSoundCtrlFlags), kOk) << f.what;
        ASSERT_EQ(sound.Play(0, false, 0, 0), kOk);
        auto out = Render(2);
        // Stereo DC 5000 at volume 0 and centre pan comes out unchanged on both channels.
        EXPECT_EQ(out[0], 5000) << f.what;
        EXPECT_EQ(out[1], 5000) << f.what;
        sound.ReleaseContents();
    }
}

TEST_F(SoundTest, LostBufferIsRestoredAndRefilledOnPlay) {
    ASSERT_EQ(output.CreateFromBytes(&sound, fixtures::MakeWav({44100, 1, 16, 100, fixtures::Wave::Dc, 5000}),
                                     kSoundCtrlFlags), kOk);
    // The buffer is marked lost before the first Play, which must restore it and copy the samples
    // back in.
    sound.Buffer()->SimulateLoss();
    ASSERT_EQ(sound.Play(0, false, 0, 0), kOk);
    EXPECT_EQ(Render(2)[0], 5000);
}

TEST_F(SoundTest, RefusedFilesLeaveTheSoundEmpty) {
    // Unknown bytes and an empty file are both refused, and the sound stays at kNone.
    EXPECT_LT(output.CreateFromBytes(&sound, fixtures::Mp3Bytes(), kSoundCtrlFlags), 0);
    EXPECT_LT(output.CreateFromBytes(&sound, {}, kSoundCtrlFlags), 0);
    EXPECT_EQ(sound.GetStatus(), CSound::kNone);
    // With buffer creation made to fail, even a valid default WAV is refused.
    hooks::FailBuffer(true);
    EXPECT_LT(output.CreateFromBytes(&sound, fixtures::MakeWav({}), kSoundCtrlFlags), 0);
    hooks::FailBuffer(false);
}

TEST(SoundOutputDevice, FailsWithoutADevice) {
    // With no device, Initialize returns a negative result and the output is not ready. The hook
    // is reset afterwards so later tests get a device.
    hooks::FailDevice(true);
    CSoundOutput output{nullptr};
    EXPECT_LT(output.Initialize(nullptr, 2, ""), 0);
    EXPECT_FALSE(output.Ready());
    hooks::FailDevice(false);
}

}  // namespace
