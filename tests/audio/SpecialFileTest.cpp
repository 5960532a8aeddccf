// A FIFO where a music track or a MIDI file should be: an ordinary open
// would wait for a writer for ever. Each call runs under a hang guard and
// must fail as for a missing file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "audio/AudioTestSupport.h"
#include "audio/MusicStream.h"
#include "testing/TempDir.h"

namespace {

// Opening the FIFO's other end lets a reader blocked in its open go on.
void OpenWriterOf(const std::string& fifo) {
    int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
}

class SpecialFileTest : public ::testing::Test {
protected:
    void SetUp() override { env.WriteIni({{"bkmusic", {"0=theme", "1=song"}}}); }
    std::string Fifo(const std::string& relative) {
        std::string path = env.folder.Path(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
        return path;
    }
    AudioEngine env;
};

TEST_F(SpecialFileTest, MusicTrackThatIsAFifo) {
    std::string fifo = Fifo("music/Background/theme.ogg");
    CAudio& audio = env.Create();
    audio.EnableMusic(1);
    EXPECT_TRUE(ReturnsInTime([&] { audio.PlayMusic(11, 0, true); }, [&] { OpenWriterOf(fifo); }));
    EXPECT_FALSE(audio.MusicPlaying(11, 0));
    EXPECT_EQ(env.Reports(), 0);
}

TEST_F(SpecialFileTest, MidiFileThatIsAFifo) {
    std::string fifo = Fifo("music/midi/1.mid");
    CAudio& audio = env.Create();
    audio.EnableMidi(1);
    EXPECT_TRUE(ReturnsInTime([&] { audio.PlayMidi(1, true, 0, 0, 0, 0); }, [&] { OpenWriterOf(fifo); }));
    EXPECT_EQ(audio.CurrentMidi(), 0);
    EXPECT_FALSE(audio.MidiSwitch());
}

// The music readers themselves, whatever else has the name.
TEST(SoundFile, MusicReadersTakeRegularFilesOnly) {
    TempDir temp;
    std::string fifo = temp / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_TRUE(ReturnsInTime(
        [&] {
            EXPECT_EQ(CMusicStream::OpenWav(fifo), nullptr);
            EXPECT_EQ(CMusicStream::OpenOgg(fifo), nullptr);
        },
        [&] { OpenWriterOf(fifo); }));
    EXPECT_EQ(CMusicStream::OpenWav(temp.path()), nullptr);  // a folder
}

}  // namespace
