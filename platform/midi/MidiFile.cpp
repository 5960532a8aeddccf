#include "platform/midi/MidiFile.h"

#include <cstring>

namespace platform::midi {

namespace {

// Standard MIDI files are big-endian.
uint32_t ReadU16BE(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 8) | p[1]; }
uint32_t ReadU32BE(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

constexpr uint8_t kMeta = 0xFF;
constexpr uint8_t kSysEx = 0xF0;
constexpr uint8_t kEndOfTrack = 0x2F;

// One track's bytes and the reading position in them.
struct TrackReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool Byte(uint8_t& out) {
        if (at >= size) return false;
        out = data[at++];
        return true;
    }
    // A variable-length number: 7 bits a byte, at most 4 bytes.
    bool VarLen(uint32_t& out) {
        out = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b;
            if (!Byte(b)) return false;
            out = (out << 7) | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    bool Skip(uint32_t length) {
        if (length > size - at) return false;
        at += length;
        return true;
    }
};

// The length a meta event of this type must have, or -1 for any.
int FixedMetaLength(uint8_t type) {
    switch (type) {
        case kEndOfTrack: return 0;
        case 0x51: return 3;  // tempo
        case 0x54: return 5;  // SMPTE offset
        case 0x58: return 4;  // time signature
        case 0x59: return 2;  // key signature
        default: return -1;
    }
}

// A meta event after its 0xFF; 'ended' is set by the end of the track.
bool ReadMeta(TrackReader& track, bool& ended) {
    uint8_t type;
    uint32_t length;
    if (!track.Byte(type) || !track.VarLen(length) || length > track.size - track.at) return false;
    int fixed = FixedMetaLength(type);
    if (fixed >= 0 && length != static_cast<uint32_t>(fixed)) return false;
    const uint8_t* body = track.data + track.at;
    if (type == 0x51 && body[0] == 0 && body[1] == 0 && body[2] == 0) return false;  // a tempo of 0 never advances
    ended = type == kEndOfTrack;
    return track.Skip(length);
}

bool ReadChannelData(TrackReader& track, uint8_t status) {
    const uint8_t kind = status & 0xF0;
    const int count = kind == 0xC0 || kind == 0xD0 ? 1 : 2;  // program change and channel pressure take one
    for (int i = 0; i < count; ++i) {
        uint8_t b;
        if (!track.Byte(b) || b >= 0x80) return false;
    }
    return true;
}

bool IsWholeTrack(const uint8_t* data, size_t size) {
    TrackReader track{data, size};
    uint8_t running = 0;
    while (track.at < track.size) {  // every event takes at least two bytes
        uint32_t delta;
        uint8_t status;
        if (!track.VarLen(delta) || track.at >= track.size) return false;
        status = track.data[track.at];
        if (status < 0x80) {
            if (!running) return false;
            status = running;  // the byte is the event's first data byte
        } else {
            ++track.at;
        }
        if (status < 0xF0) {
            running = status;
            if (!ReadChannelData(track, status)) return false;
            continue;
        }
        running = 0;
        if (status == kMeta) {
            bool ended = false;
            if (!ReadMeta(track, ended)) return false;
            if (ended) return true;  // bytes after the end are never read
        } else if (status == kSysEx) {
            uint32_t length;
            if (!track.VarLen(length) || !track.Skip(length)) return false;
        } else {
            return false;
        }
    }
    return false;  // no end-of-track event
}

bool IsPrintableId(const uint8_t* id) {
    for (int i = 0; i < 4; ++i) {
        if (id[i] < 0x20 || id[i] > 0x7E) return false;
    }
    return true;
}

}  // namespace

bool IsMidiFile(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 14 || std::memcmp(bytes.data(), "MThd", 4) != 0 || ReadU32BE(bytes.data() + 4) != 6) return false;
    const uint32_t format = ReadU16BE(bytes.data() + 8);
    const uint32_t tracks = ReadU16BE(bytes.data() + 10);
    const uint32_t division = ReadU16BE(bytes.data() + 12);
    if (format > 2 || tracks < 1 || tracks > kMaxMidiTracks || (format == 0 && tracks != 1)) return false;
    if (division == 0 || (division & 0x8000)) return false;
    size_t pos = 14;
    uint32_t found = 0;
    while (pos < bytes.size()) {
        if (bytes.size() - pos < 8 || !IsPrintableId(bytes.data() + pos)) return false;
        const size_t size = ReadU32BE(bytes.data() + pos + 4);
        const uint8_t* body = bytes.data() + pos + 8;
        if (size > bytes.size() - pos - 8) return false;
        if (std::memcmp(bytes.data() + pos, "MTrk", 4) == 0 && (++found > tracks || !IsWholeTrack(body, size)))
            return false;
        pos += 8 + size;
    }
    return found == tracks;
}

}  // namespace platform::midi
