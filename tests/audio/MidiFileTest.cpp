// The MIDI file check made before a file reaches the synthesiser, and the
// player itself when FluidSynth and a sound font are there.
#include <gtest/gtest.h>

#include "platform/midi/MidiPlayer.h"
#include "testing/AudioFixtures.h"

namespace {

TEST(MidiFile, WholeFilesOnly) {
    using Bytes = std::vector<uint8_t>;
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
    struct Case { const char* what; const Bytes& bytes; bool ok; };
    const Case cases[] = {
        {"good", good, true},           {"no MThd", noMagic, false},       {"track past the end", trackPastEnd, false},
        {"0xFFFFFFFF track", hugeTrack, false}, {"header under 6", shortHeader, false}, {"cut", cut, false},
        {"no track", headerOnly, false}, {"empty", Bytes{}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::midi::IsMidiFile(c.bytes), c.ok) << c.what;
}

TEST(MidiFile, SoundFontChoice) {
    setenv("ENGINE_SOUNDFONT", "/nonexistent.sf2", 1);
    EXPECT_EQ(platform::midi::MidiPlayer::SoundFontPath(), "");
    unsetenv("ENGINE_SOUNDFONT");
    if (!platform::midi::MidiPlayer::Missing().empty())
        GTEST_SKIP() << "missing " << platform::midi::MidiPlayer::Missing();
    EXPECT_NE(platform::midi::MidiPlayer::SoundFontPath(), "");
}

}  // namespace
