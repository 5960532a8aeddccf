// Writes the audio targets' seeds with the audio tests' fixture makers:
// WAV (every form the parser reads) and AIFF in several shapes, Ogg Vorbis through libvorbisenc, a MIDI
// file, and music.cfg tables.
//   fuzz-audio-seeds OUT   (writes OUT/wave, OUT/music-stream, OUT/music-cfg)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/AudioFixtures.h"
#include "tools/soundfiles/SoundFiles.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz-audio-seeds OUT\n");
        return 2;
    }
    const std::string out = argv[1];
    for (const char* target : {"wave", "music-stream", "music-cfg"}) std::filesystem::create_directories(out + "/" + target);
    using fixtures::Pcm;
    struct Shape {
        const char* name;
        Pcm pcm;
    };
    const Shape shapes[] = {
        {"s16-stereo", Pcm{44100, 2, 16, 300, fixtures::Wave::Sine, 8000, 441}},
        {"u8-mono", Pcm{22050, 1, 8, 200, fixtures::Wave::Square, 8000, 300}},
        {"s16-mono-11k", Pcm{11025, 1, 16, 90, fixtures::Wave::Dc, 1000, 0}},
    };
    // The other WAV forms the parser reads: extensible, 24- and 32-bit integers, floats.
    const Shape wavOnly[] = {
        {"s16-extensible", Pcm{44100, 2, 16, 200, fixtures::Wave::Sine, 8000, 441, false, true}},
        {"s24-mono", Pcm{22050, 1, 24, 150, fixtures::Wave::Sine, 20000, 300}},
        {"s24-extensible", Pcm{44100, 2, 24, 150, fixtures::Wave::Square, 9000, 441, false, true}},
        {"s32-stereo", Pcm{44100, 2, 32, 150, fixtures::Wave::Sine, 30000, 441}},
        {"s32-extensible", Pcm{48000, 1, 32, 150, fixtures::Wave::Dc, 500, 0, false, true}},
        {"f32-stereo", Pcm{44100, 2, 32, 150, fixtures::Wave::Sine, 32000, 441, true}},
        {"f32-extensible", Pcm{22050, 1, 32, 150, fixtures::Wave::Square, 4000, 300, true, true}},
    };
    for (const Shape& s : wavOnly) {
        for (const char* target : {"wave", "music-stream"})
            fixtures::WriteFile(out + "/" + target + "/" + s.name + ".wav", fixtures::MakeWav(s.pcm));
    }
    for (const Shape& s : shapes) {
        for (const char* target : {"wave", "music-stream"}) {
            fixtures::WriteFile(out + "/" + target + "/" + s.name + ".wav", fixtures::MakeWav(s.pcm));
            fixtures::WriteFile(out + "/" + target + "/" + s.name + ".aiff", fixtures::MakeAiff(s.pcm));
        }
    }
    fixtures::WriteFile(out + "/music-stream/sine.ogg", fixtures::MakeOgg(22050, 0.05, 440, 0.5));
    fixtures::WriteFile(out + "/music-stream/mp3.bin", fixtures::Mp3Bytes());
    // Note on and off on channel 0, then the end of the track.
    fixtures::WriteFile(out + "/music-stream/notes.mid",
                        soundfiles::MidiFile({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00}));
    // Every kind of event the MIDI check reads: system exclusive, tempo, text,
    // running status, one- and two-byte channel messages.
    fixtures::WriteFile(out + "/music-stream/events.mid",
                        soundfiles::MidiFile({0x00, 0xF0, 0x02, 0x41, 0xF7, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                                              0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x00, 0x90, 0x3C, 0x40, 0x10, 0x3E,
                                              0x40, 0x10, 0x3C, 0x00, 0x00, 0xC0, 0x05, 0x00, 0xE0, 0x00, 0x40, 0x00,
                                              0xFF, 0x2F, 0x00}));
    fixtures::WriteFile(out + "/music-cfg/two.cfg",
                        fixtures::MakeCfg({{"EFCT", "effects", 1, {"hit.wav", "miss.wav"}},
                                           {"MUSC", "music", 2, {"a.ogg", "b.ogg", "c.ogg", "d.ogg"}}}));
    fixtures::WriteFile(out + "/music-cfg/unended.cfg", fixtures::MakeCfg({{"EFCT", "effects", 1, {"x.wav"}}}, false));
    return 0;
}
