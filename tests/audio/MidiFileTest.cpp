// The MIDI file check made before a file reaches the synthesiser, and the
// player itself when FluidSynth and a sound font are there.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <random>
#include <thread>

#include "audio/AudioTestSupport.h"
#include "platform/midi/MidiPlayer.h"
#include "platform/sound/SoundDevice.h"
#include "testing/AudioFixtures.h"
#include "tools/soundfiles/SoundFiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct MidiCase {
    const char* what;
    Bytes bytes;
};

// A type-0 file around 'events' with the end of the track appended.
Bytes Track(Bytes events) {
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    return soundfiles::MidiFile(events);
}

Bytes RandomTrack() {
    std::mt19937 random(2026);
    Bytes events(3000);
    for (uint8_t& b : events) b = static_cast<uint8_t>(random());
    return soundfiles::MidiFile(events);
}

Bytes LongHeader() {
    Bytes good = fixtures::MakeMidi();
    Bytes file(good.begin(), good.begin() + 14);
    file[6] = 0x03;
    file[7] = 0xE8;  // 1,000 bytes of header
    file.insert(file.end(), 1000 - 6, 0);
    file.insert(file.end(), good.begin() + 14, good.end());
    return file;
}

// Files the player's own reader cannot read: each must be refused before it
// is played.
std::vector<MidiCase> HostileFiles() {
    Bytes good = fixtures::MakeMidi();
    Bytes noteCut = soundfiles::MidiFile({0x00, 0xC0, 0x00, 0x00, 0x90, 0x3C});
    Bytes smpte = good;
    smpte[12] = 0xE7;  // -25 frames a second
    Bytes twoTracksNamed = good;
    twoTracksNamed[11] = 2;
    return {
        {"data bytes with no status", Track({0x00, 0x3C, 0x40})},
        {"meta of 2^32 bytes (5-byte length)", Track({0x00, 0xFF, 0x01, 0x90, 0x80, 0x80, 0x80, 0x00})},
        {"meta of 0x0FFFFFFF bytes", Track({0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F})},
        {"sysex past the track", Track({0x00, 0xF0, 0x7F, 0x01})},
        {"1,000-byte header", LongHeader()},
        {"note cut inside its track", noteCut},
        {"3,000 random event bytes", RandomTrack()},
        {"no end of track", soundfiles::MidiFile({0x00, 0x90, 0x3C, 0x40})},
        {"running status after a meta event", Track({0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x3C, 0x00})},
        {"tempo of 0", Track({0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00})},
        {"tempo of 2 bytes", Track({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1})},
        {"system common byte", Track({0x00, 0xF2, 0x00, 0x00})},
        {"status byte as note data", Track({0x00, 0x90, 0x3C, 0x90})},
        {"delta time of 5 bytes", Track({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 0x3C, 0x40})},
        {"time-code division", smpte},
        {"two tracks named, one there", twoTracksNamed},
    };
}

TEST(MidiFile, WholeFilesOnly) {
    Bytes good = fixtures::MakeMidi();
    Bytes noMagic = good;
    noMagic[3] = 'x';
    Bytes trackPastEnd = good;
    trackPastEnd[21] = 0xFF;  // MTrk length low byte
    Bytes hugeTrack = good;
    for (int i = 18; i < 22; ++i) hugeTrack[i] = 0xFF;
    Bytes shortHeader = good;
    shortHeader[7] = 5;
    Bytes cut(good.begin(), good.end() - 3);
    Bytes headerOnly(good.begin(), good.begin() + 14);
    Bytes trailing = good;
    trailing.insert(trailing.end(), {'X', 'Y', 'Z', 'W', 0, 0, 0, 1, 0});  // a chunk of another kind
    const MidiCase cases[] = {
        {"no MThd", noMagic},           {"track past the end", trackPastEnd}, {"0xFFFFFFFF track", hugeTrack},
        {"header under 6", shortHeader}, {"cut", cut},                         {"no track", headerOnly},
        {"empty", Bytes{}},
    };
    for (const MidiCase& c : cases) EXPECT_FALSE(platform::midi::IsMidiFile(c.bytes)) << c.what;
    for (const MidiCase& c : HostileFiles()) EXPECT_FALSE(platform::midi::IsMidiFile(c.bytes)) << c.what;
    const MidiCase readable[] = {
        {"one note", good},
        {"another chunk after the track", trailing},
        {"running status, sysex, tempo, text",
         Track({0x00, 0xF0, 0x02, 0x41, 0xF7, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x01, 0x02, 'h',
                'i', 0x00, 0x90, 0x3C, 0x40, 0x10, 0x3E, 0x40, 0x10, 0x3C, 0x00, 0x00, 0xC0, 0x05, 0x00, 0xE0, 0x00,
                0x40})},
    };
    for (const MidiCase& c : readable) EXPECT_TRUE(platform::midi::IsMidiFile(c.bytes)) << c.what;
}

TEST(MidiFile, SoundFontChoice) {
    setenv("ENGINE_SOUNDFONT", "/nonexistent.sf2", 1);
    EXPECT_EQ(platform::midi::MidiPlayer::SoundFontPath(), "");
    unsetenv("ENGINE_SOUNDFONT");
    if (!platform::midi::MidiPlayer::Missing().empty())
        GTEST_SKIP() << "missing " << platform::midi::MidiPlayer::Missing();
    EXPECT_NE(platform::midi::MidiPlayer::SoundFontPath(), "");
}

// On the real device (SDL's disk driver), played looping: a file the player
// could not read would have it retry inside the device's callback for ever,
// and the next MIDI call would wait on the device lock for ever.
TEST(MidiPlay, HostileFilesAreRefusedAndTheNextCallsReturn) {
    AudioEngine env(false);
    std::vector<MidiCase> files = HostileFiles();
    for (size_t i = 0; i < files.size(); ++i) env.WriteMidi(static_cast<int>(i + 1), files[i].bytes);
    CAudio& audio = env.Create();
    for (size_t i = 0; i < files.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        EXPECT_TRUE(ReturnsInTime([&] {
            audio.EnableMidi(1);
            audio.PlayMidi(number, true, 0, 0, 0, 0);
            EXPECT_FALSE(audio.MidiSwitch()) << files[i].what;
            EXPECT_EQ(audio.CurrentMidi(), 0) << files[i].what;
            audio.EnableMidi(1);
            // Long enough for the device's callback to run the player a few times.
            const uint64_t from = platform::sound::SoundDevice::RenderedFrames();
            while (platform::sound::SoundDevice::RenderedFrames() < from + 4 * platform::sound::kPeriodFrames)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            audio.SetPositionMidi(number, 5, 5, 0, 0);
            audio.StopMidi(number);
        })) << files[i].what;
    }
    EXPECT_EQ(env.Reports(), 0);
}

TEST(MidiPlay, PositionsAtTheEndsOfTheIntRange) {
    AudioEngine env;
    env.WriteMidi(1, fixtures::MakeMidi());
    CAudio& audio = env.Create();
    audio.EnableMidi(1);
    audio.PlayMidi(1, false, INT_MAX, INT_MIN, INT_MIN, INT_MAX);
    EXPECT_EQ(audio.CurrentMidi(), 1);
    audio.SetPositionMidi(1, INT_MIN, INT_MAX, INT_MAX, INT_MIN);
    audio.SetPositionMidi(1, INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    EXPECT_TRUE(audio.MidiSwitch());
    EXPECT_EQ(env.Reports(), 0);
}

// A loop is handed to the player after its first callback; a single play
// ends (after the player's own grace time for ringing notes).
TEST(MidiPlay, LoopsPlayOnAndSingleTimesEnd) {
    if (!platform::midi::MidiPlayer::Missing().empty())
        GTEST_SKIP() << "missing " << platform::midi::MidiPlayer::Missing();
    AudioEngine env(false);
    env.WriteMidi(1, fixtures::MakeMidi(60, 24));  // a quarter beat: 0.125 s
    CAudio& audio = env.Create();
    platform::midi::MidiPlayer* midi = audio.Midi();
    for (bool looping : {true, false}) {
        audio.EnableMidi(1);
        audio.PlayMidi(1, looping, 0, 0, 0, 0);
        ASSERT_EQ(audio.CurrentMidi(), 1);
        const uint64_t from = platform::sound::SoundDevice::RenderedFrames();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (platform::sound::SoundDevice::RenderedFrames() < from + 6 * 44100 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(midi->IsPlaying(), looping) << looping;
        audio.StopMidi(1);
        EXPECT_FALSE(midi->IsPlaying());
    }
}

}  // namespace
