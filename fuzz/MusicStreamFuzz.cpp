// Music files through the stream readers: WAV/AIFF and Ogg Vorbis opened
// from disk, started and mixed for a bounded number of frames; and the
// check that a MIDI file is whole before the synthesiser's player gets it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "audio/MusicStream.h"
#include "platform/midi/MidiPlayer.h"

namespace {

void Play(std::unique_ptr<CMusicStream> stream) {
    if (!stream) return;
    std::vector<int16_t> out(2 * 2048);
    stream->Start();
    for (int i = 0; i < 64 && stream->Active(); ++i) {
        const int frames = stream->MixInto(out.data(), 2048);
        FUZZ_CHECK(frames >= 0 && frames <= 2048);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::ScratchFolder() + "/music.bin";
    fuzz::WriteBytes(path, data, size);
    Play(CMusicStream::OpenWav(path));
    Play(CMusicStream::OpenOgg(path));
    platform::midi::IsMidiFile(std::vector<uint8_t>(data, data + size));
    return 0;
}
