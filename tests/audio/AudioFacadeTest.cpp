// The audio facade and its sound slots, built by CreateEngine on a client
// folder and heard through Render.
#include <gtest/gtest.h>

#include "audio/AudioMixer.h"
#include "audio/AudioTestSupport.h"
#include "audio/PositionModels.h"
#include "root/Engine.h"
#include "engine/EngineInterface.h"
#include "platform/midi/MidiPlayer.h"

using fixtures::Pcm;

namespace {

// 4410 frames at 44100 Hz make each effect 0.1 s of mono 16-bit DC at 10000, so one Render(4410)
// plays any of them to its end; each loaded copy holds 4410 × 2 = 8820 bytes.
const Pcm kDc{44100, 1, 16, 4410, fixtures::Wave::Dc, 10000};
const Pcm kLongDc{44100, 1, 16, 441000, fixtures::Wave::Dc, 10000};

class FacadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The categories used below follow this table's order: 2 player, 3 monster, 7 good, 8
        // weapon, 9 envionment, 10 other, 11 bkmusic. The other section holds one name that climbs
        // out with .. and one absolute path.
        env.WriteIni({{"player", {"0=step", "1=long"}},
                      {"monster", {"0=growl"}},
                      {"good", {"0=coin"}},
                      {"weapon", {"0=sword"}},
                      {"envionment", {"0=wind", "1=10"}},
                      {"other", {"0=..\\..\\ini\\x", "1=/etc/y"}},
                      {"bkmusic", {"0=theme", "1=other"}}});
        for (const char* name : {"step", "growl", "coin", "sword", "wind"}) env.WriteEffect(name, kDc);
        env.WriteEffect("long", kLongDc);
        // The music is 10 s of stereo DC at 8000, stored as WAV bytes under the name theme.ogg.
        env.WriteMusic("theme.ogg", fixtures::MakeWav({44100, 2, 16, 441000, fixtures::Wave::Dc, 8000}));
    }
    // Built with manual rendering, so no frame is mixed until a test calls Render.
    AudioEngine env;
};

TEST_F(FacadeTest, RootSlotOneIsTheAudioAndStartUpReportsNothing) {
    CAudio& audio = env.Create();
    // The facade built here and the audio interface of a second CreateEngine on the same host must
    // be one object.
    EXPECT_EQ(static_cast<CAudioInterface*>(&audio), CreateEngine(&env.folder.host)->GetAudioInterface());
    EXPECT_TRUE(audio.SystemReady());
    EXPECT_TRUE(audio.MusicReady());
    EXPECT_EQ(*audio.GetAudioConstant(), 3);
    EXPECT_EQ(audio.GetVolumeSound(), 80);
    // Volumes are clamped to 0..100 on both sides, as the 150 and -5 cases show.
    audio.SetVolumeSound(150);
    EXPECT_EQ(audio.GetVolumeSound(), 100);
    audio.SetVolumeMusic(-5);
    EXPECT_EQ(audio.GetVolumeMusic(), 0);
    EXPECT_EQ(env.Reports(), 0);
}

TEST(FacadeBare, NoTableNoFolderNoDeviceReportsNothing) {
    AudioEngine env;
    // The device failure is on only while Create runs, so the engine starts with no device, no
    // table and no files. Every later call must return without a report.
    platform::sound::hooks::FailDevice(true);
    CAudio& audio = env.Create();
    platform::sound::hooks::FailDevice(false);
    EXPECT_FALSE(audio.SystemReady());
    audio.Play(2, 0, 1, false, 0, 0, 0);
    audio.PlayMusic(11, 0, true);
    audio.PlayMidi(1, false, 0, 0, 0, 0);
    audio.TimerHandler();
    EXPECT_EQ(env.Reports(), 0);
}

TEST_F(FacadeTest, PlayLoadsACopyPerPlayingSoundAndReusesAStoppedOne) {
    CAudio& audio = env.Create();
    // The second Play comes while the first copy still plays, so a second copy is loaded.
    audio.Play(2, 0, 7, false, 0, 0, 0);
    audio.Play(2, 0, 7, false, 0, 0, 0);
    EXPECT_EQ(env.LoadedSlots(), 2);
    auto out = env.Render(2);
    EXPECT_EQ(out[0], 2 * 8008);  // -193 each: 10000 x 10^(-193/2000) = 8008.0
    env.Render(4410);
    env.RemoveEffect("step");  // a replay needs no file
    // Both copies ended during the 4410 frames, so this Play reuses a stopped copy and needs no
    // file.
    audio.Play(2, 0, 7, false, 0, 0, 0);
    EXPECT_EQ(env.LoadedSlots(), 2);
    EXPECT_NE(env.Render(1)[0], 0);
}

TEST_F(FacadeTest, TakeOverByPriority) {
    CAudio& audio = env.Create();
    // Fills every slot with looping weapon sounds, so the next Play can only load by taking over a
    // slot.
    for (int i = 0; i < kSoundSlots; ++i) audio.Play(8, 0, 1, true, 0, 0, 0);  // weapon, priority 3
    EXPECT_EQ(env.LoadedSlots(), kSoundSlots);
    audio.Play(2, 0, 1, false, 0, 0, 0);  // player, priority 1: takes a weapon slot
    EXPECT_EQ(audio.LoadedHead()->category, 2);
    audio.StopAll();
    // StopAll fades instead of cutting, and three timer ticks end the fade; the render then lets
    // every slot go idle before the monster loops fill them.
    for (int i = 0; i < 3; ++i) audio.TimerHandler();
    env.Render(4410);
    for (int i = 0; i < kSoundSlots; ++i) audio.Play(3, 0, 1, true, 0, 0, 0);  // monster, priority 2
    audio.Play(7, 0, 1, false, 0, 0, 0);  // good, priority 3: nothing may give way
    EXPECT_NE(audio.LoadedHead()->category, 7);
}

TEST_F(FacadeTest, BudgetEvictsIdleSoundsFromTheTail) {
    CAudio& audio = env.Create();
    // Room for exactly three 8820-byte copies, so the fourth Play has to evict an idle one.
    audio.SetByteBudget(3 * 8820);
    for (int cat : {2, 3, 7}) audio.Play(cat, 0, 1, false, 0, 0, 0);
    env.Render(4410);  // all three end
    audio.Play(8, 0, 1, false, 0, 0, 0);
    EXPECT_EQ(env.LoadedSlots(), 3);
    EXPECT_EQ(audio.LoadedBytes(), 3 * 8820);
    // A sample bigger than the whole budget still loads and plays; only
    // idle sounds give way.
    env.Render(4410);
    // Player entry 1 is the long effect: 441000 frames × 2 = 882000 bytes. That is far over the
    // 26460-byte budget, so all three idle copies are evicted and it loads alone.
    audio.Play(2, 1, 1, false, 0, 0, 0);
    EXPECT_EQ(env.LoadedSlots(), 1);
    EXPECT_NE(env.Render(1)[0], 0);
}

TEST_F(FacadeTest, CompactionKeepsThe34MostRecent) {
    CAudio& audio = env.Create();
    // No frames are rendered between the plays, so each one comes while the earlier copies still
    // play.
    for (int i = 0; i < 40; ++i) audio.Play(2, 0, 1, false, 0, 0, 0);
    env.Render(4410);
    // Every copy has ended by now, so compaction finds none active.
    audio.CompactSounds();
    EXPECT_EQ(env.LoadedSlots(), 34);
    EXPECT_EQ(audio.ActiveCount(), 0);
}

TEST_F(FacadeTest, StopAllFadesEveryCopyAndStopTakesTheNewestPlaying) {
    CAudio& audio = env.Create();
    audio.Play(2, 1, 5, true, 0, 0, 0);
    audio.Play(2, 1, 5, true, 0, 0, 0);
    audio.StopAll();
    for (int i = 0; i < 3; ++i) audio.TimerHandler();
    EXPECT_EQ(env.Render(1)[0], 0);

    audio.Play(2, 1, 5, true, 0, 0, 0);
    audio.Play(2, 1, 5, true, 0, 0, 0);
    // Each Stop takes the newest copy still playing, so the two calls stop both copies even though
    // the owner given does not match.
    audio.Stop(2, 1, 0);
    audio.Stop(2, 1, 0);
    for (int i = 0; i < 3; ++i) audio.TimerHandler();
    EXPECT_EQ(env.Render(1)[0], 0);
    EXPECT_EQ(audio.LoadedHead()->owner, 1);  // stopped with owner 0
}

TEST_F(FacadeTest, HostOwnerMinusOneKeepsTheSlotLoaded) {
    CAudio& audio = env.Create();
    audio.Play(2, 1, -1, true, 0, 0, 0);
    audio.Play(3, 0, 2, true, 0, 0, 0);
    EXPECT_EQ(env.LoadedSlots(), 2);
    EXPECT_TRUE(audio.Slot(0)->loaded);
    EXPECT_EQ(audio.Slot(1)->category, 3);
    // Two DC sounds at 10000, each attenuated to 8008, sum to 16016, which shows both are playing.
    auto out = env.Render(1);
    EXPECT_GT(out[0], 15000);  // both play
}

TEST_F(FacadeTest, SetAllVolKeepsEachSoundsModel) {
    CAudio& audio = env.Create();
    // Placed at x = 3: its volume and pan come from the position model, as the end-to-end test
    // also measures.
    audio.PlayEx(2, 1, 1, 0, 3, 0, 2, 0, 0, true);
    int volume = 0;
    audio.LoadedHead()->sound->Buffer()->GetVolume(&volume);
    EXPECT_EQ(volume, -503);
    audio.SetVolumeSound(50);
    audio.LoadedHead()->sound->Buffer()->GetVolume(&volume);
    // The new slider value is combined with the same position again, so the model is not lost.
    EXPECT_EQ(volume, AttenuationVol(50, 0, 3, 0, 2).volume);
    int pan = 0;
    audio.LoadedHead()->sound->Buffer()->GetPan(&pan);
    EXPECT_EQ(pan, 660);
}

TEST_F(FacadeTest, EnvironmentSoundsPanTowardsTheSource) {
    CAudio& audio = env.Create();
    // The source at x = 10 sits exactly at the edge of reach; x = 11 below is past it and loads
    // nothing.
    audio.PlayEx(9, 0, 1, 0, 10, 0, 0, 0, 0, true);  // at the radius: full right, not refused
    int pan = 0;
    audio.LoadedHead()->sound->Buffer()->GetPan(&pan);
    EXPECT_EQ(pan, 10000);
    audio.PlayEx(9, 0, 1, 0, 11, 0, 0, 0, 0, true);  // out of reach
    EXPECT_EQ(env.LoadedSlots(), 1);
    audio.PlayEx(9, 0, 1, 0, -5, 0, 0, 0, 0, true);
    audio.LoadedHead()->sound->Buffer()->GetPan(&pan);
    EXPECT_LT(pan, 0);
}

TEST_F(FacadeTest, UpdateSoundPositionOnlyOnLoadedSlots) {
    CAudio& audio = env.Create();
    sSoundSlot_t stranger;
    // A slot that is not one of the facade's own, a null pointer and an unloaded slot of its own
    // all give 0.
    EXPECT_EQ(audio.UpdateSoundPosition(&stranger, 0, 1, 0, 1), 0);
    EXPECT_EQ(audio.UpdateSoundPosition(nullptr, 0, 1, 0, 1), 0);
    EXPECT_EQ(audio.UpdateSoundPosition(audio.Slot(5), 0, 1, 0, 1), 0);
    audio.Play(2, 1, 4, true, 0, 0, 0);
    // SetPan on a loaded slot reaches the buffer's volume through UpdateSoundPosition.
    audio.SetPan(2, 1, 4, 0, 0, 0, 20);
    int volume = 0;
    audio.LoadedHead()->sound->Buffer()->GetVolume(&volume);
    EXPECT_EQ(volume, LevelToVolume(7));
}

TEST_F(FacadeTest, TableNamesThatClimbOutAreRefused) {
    CAudio& audio = env.Create();
    // Both names of the other section are refused before loading, and silently.
    audio.Play(10, 0, 1, false, 0, 0, 0);
    audio.Play(10, 1, 1, false, 0, 0, 0);
    EXPECT_EQ(env.LoadedSlots(), 0);
    EXPECT_EQ(env.Reports(), 0);
}

TEST_F(FacadeTest, MusicHasOneVolumeScale) {
    CAudio& audio = env.Create();
    audio.EnableMusic(1);
    audio.PlayMusic(11, 0, true);
    EXPECT_TRUE(audio.MusicPlaying(11, 0));
    EXPECT_EQ(MixerVolume(), 92);  // 80 x 1.28 x 0.9
    audio.SetVolumeSound(30);  // the effects slider leaves music alone
    EXPECT_EQ(MixerVolume(), 92);
    audio.SetVolumeMusic(50);
    // Follows the same formula as 92: 50 × 1.28 × 0.9 = 57.6, which is cut down to 57.
    EXPECT_EQ(MixerVolume(), 57);
    audio.StopMusic(11, 0);
    // The stop takes effect while frames are rendered, so playback is checked only after 8192 of
    // them.
    env.Render(8192);
    EXPECT_FALSE(audio.MusicPlaying(11, 0));
}

TEST_F(FacadeTest, RestartAllLeavesStoppedMusicAndLoopsStopped) {
    CAudio& audio = env.Create();
    audio.EnableMusic(1);
    audio.PlayMusic(11, 0, true);
    audio.StopMusic(11, 0);
    env.Render(8192);
    audio.Play(2, 1, 1, true, 0, 0, 0);
    audio.Stop(2, 1, 1);
    for (int i = 0; i < 3; ++i) audio.TimerHandler();
    audio.RestartAll();
    EXPECT_FALSE(audio.MusicPlaying(11, 0));
    // Sample 16000 is the left channel of frame 8000, late in the render, so anything RestartAll
    // had restarted would show there.
    EXPECT_EQ(env.Render(8192)[16000], 0);
}

TEST_F(FacadeTest, MidiFailuresAndRepeats) {
    CAudio& audio = env.Create();
    audio.EnableMidi(1);
    // No file exists for number 0, so nothing plays.
    audio.PlayMidi(0, false, 0, 0, 0, 0);
    EXPECT_EQ(audio.CurrentMidi(), 0);
    env.WriteMidi(3, fixtures::MakeMidi());
    // The chunk's magic is not MThd, so this file is refused.
    env.WriteMidi(4, {'M', 'T', 'h', 'x', 0, 0, 0, 6});
    audio.PlayMidi(3, true, 0, 0, 0, 0);
    EXPECT_EQ(audio.CurrentMidi(), 3);
    audio.PlayMidi(4, false, 0, 0, 0, 0);  // not a MIDI file: MIDI switches off
    EXPECT_EQ(audio.CurrentMidi(), 0);
    EXPECT_FALSE(audio.MidiSwitch());
    EXPECT_EQ(env.Reports(), 0);
}

}  // namespace
