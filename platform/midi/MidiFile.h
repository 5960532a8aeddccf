// The check a standard MIDI file passes before the synthesiser's player gets
// it. The player is run inside the sound device's callback, so a file it
// cannot read must never reach it: its own reader gives up on such a file
// only after it has been fed to it.
#pragma once

#include <cstdint>
#include <vector>

namespace platform::midi {

constexpr int kMaxMidiTracks = 255;

// True when every byte of the file reads: "MThd" with a 6-byte header
// (format 0..2, 1..255 tracks, one for format 0, a nonzero tick division;
// time-code divisions are refused), chunks whose ids are printable and that
// end inside the file, as many "MTrk" chunks as the header names, and in each
// track every event whole inside the chunk up to its end-of-track event:
// delta times and lengths of at most 4 bytes, a data byte only after a
// channel status (meta and system exclusive events end running status), the
// data bytes of channel messages below 0x80, meta and system exclusive
// lengths inside the track, the fixed lengths of tempo (not 0), SMPTE
// offset, time and key signature events. Other system bytes (0xF1..0xFE but
// 0xFF) are refused.
bool IsMidiFile(const std::vector<uint8_t>& bytes);

}  // namespace platform::midi
