/*
 * Builds a CTextureD3D from a stream in one of two layouts, told apart by whether the first four
 * bytes equal kTexMagic. The current layout keeps each block's bytes as stored, possibly
 * compressed, for later upload. The older layout decodes colour runs, 4 x 4 colour blocks or raw
 * pixels plus optional alpha runs into 4:4:4:4 pixels in a shared scratch and keeps a copy. In
 * both, stored bytes are checked against maxBytes, and a refusal ends decoding with the frames
 * read so far. ValidateOldTex checks an older-layout file held in memory without decoding it.
 */
#include "texture/TexDecoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/ByteOrder.h"
#include "engine/DataStreamInterface.h"
#include "texture/PixelConvert.h"
#include "texture/TexBlock.h"
#include "texture/TextureD3D.h"

namespace {

// Reads up to 'length' bytes; what the stream cannot give reads as zero.
void ReadZeroed(DataStreamInterface& stream, uint8_t* buffer, uint32_t length) {
    const unsigned got = stream.Read(buffer, length);
    if (got < length) std::memset(buffer + got, 0, length - got);
}

uint32_t Remaining(DataStreamInterface& stream) {
    const unsigned size = stream.GetSize(), at = stream.Tell();
    return at < size ? size - at : 0;
}

// Moves past 'count' bytes, never beyond the end.
void SkipBytes(DataStreamInterface& stream, uint64_t count) {
    if (count == 0) return;
    const uint32_t left = Remaining(stream);
    stream.Seek(stream.Tell() + static_cast<unsigned>(std::min<uint64_t>(count, left)));
}

// Reads a header of 'size' bytes into a zeroed record of 'record' bytes; the
// part of a longer header that does not fit is skipped.
void ReadHeader(DataStreamInterface& stream, uint8_t* out, uint32_t record, uint32_t size) {
    // Zeroing first leaves missing fields 0: a 12-byte block header leaves bytes 12-15 zero, while
    // a 20-byte one fills all 16 and skips 4.
    std::memset(out, 0, record);
    ReadZeroed(stream, out, std::min(record, size));
    if (size > record) SkipBytes(stream, size - record);
}

// ---- Current layout ----------------------------------------------------------------

// Whether 'size' more bytes of block data keep the texture within maxBytes.
bool Fits(CTextureD3D& texture, uint32_t size, uint32_t maxBytes) {
    return uint64_t(texture.GetMemorySize()) + size <= maxBytes;
}

// Returns false only when the byte limit or an allocation refuses the data, which ends the whole
// decode; a block whose data is missing, unreadable or too short stays empty and decoding goes on.
bool ReadBlock(DataStreamInterface& stream, CTexBlock& block, uint32_t headerSize, CTextureD3D& texture,
               uint32_t maxBytes) {
    uint8_t header[16];
    ReadHeader(stream, header, sizeof header, headerSize);
    // Header bytes: 0 compressed flag, 1 format, 2-3 reserved, 4-5 width, 6-7 height, 8-11 data
    // size; further header bytes are unused.
    block.compressed = header[0];
    block.pixelFormat = header[1];
    block.reserved = static_cast<int16_t>(ReadU16(header + 2));
    block.width = ReadU16(header + 4);
    block.height = ReadU16(header + 6);
    const uint32_t size = ReadU32(header + 8);
    if (size == 0) return true;
    if (size > Remaining(stream)) {
        // The stream cannot hold the data: the block stays without it.
        SkipBytes(stream, size);
        // Skipping leaves the stream at its end, so every later block header reads as zeros, size
        // 0, and those blocks stay empty too.
        return true;
    }
    if (!Fits(texture, size, maxBytes)) return false;
    uint8_t* data = new (std::nothrow) uint8_t[size];
    if (!data) return false;
    if (stream.Read(data, size) != size) {
        delete[] data;
        return true;
    }
    // Example: format 0 at 32 x 32 needs 4096 bytes, so 4000 uncompressed bytes are dropped;
    // compressed data is measured only when BlockPixels inflates it.
    const uint64_t needed = PixelDataSize(block.pixelFormat, block.width, block.height);
    if (!block.compressed && size < needed) {
        // Too short for its own size: never read past at upload or hit test.
        delete[] data;
        return true;
    }
    block.data = data;
    block.dataSize = size;
    texture.SetMemorySize(texture.GetMemorySize() + size);
    // Null when no s_TexPool class (or, for format 1, s_FontPool class) fits, e.g. a block wider
    // than 512.
    block.pool = ChoosePool(ePoolChoice::CurrentLayout, block.pixelFormat, block.width, block.height);
    return true;
}

void DecodeCurrent(DataStreamInterface& stream, CTextureD3D& texture, uint32_t maxBytes) {
    uint8_t sizeBytes[4];
    ReadZeroed(stream, sizeBytes, 4);
    uint8_t header[kTexHeaderSize] = {};
    // A header longer than the record is not skipped: its frames follow the
    // record's bytes, as files have always been read.
    ReadZeroed(stream, header, std::min(ReadU32(sizeBytes), kTexHeaderSize));
    // Record fields are u32s at offsets 0-16; a header size of 8 leaves frameCount zero, so the
    // texture stays empty.
    const uint32_t frameHeaderSize = ReadU32(header);
    const uint32_t blockHeaderSize = ReadU32(header + 4);
    const uint32_t flags = ReadU32(header + 8);
    const uint32_t delay = ReadU32(header + 12);
    const uint32_t frameCount = ReadU32(header + 16);
    if (frameCount == 0 || frameCount > kTexMaxFrames) return;
    texture.SetFlags(flags);
    texture.SetFrameCount(frameCount);
    texture.SetFrameDelay(delay);
    if (flags & 1) texture.SetAnimated(false);

    // One block budget covers the whole file: a frame whose grid would overrun it ends decoding
    // there.
    uint64_t blocksLeft = kMaxBlocksPerFile;
    for (uint32_t i = 0; i < frameCount; ++i) {
        sTexFrame_t& frame = *texture.GetFrame(i);
        uint8_t record[24];
        ReadHeader(stream, record, sizeof record, frameHeaderSize);
        frame.width = ReadU16(record);
        frame.height = ReadU16(record + 2);
        frame.textureWidth = ReadU16(record + 4);
        frame.textureHeight = ReadU16(record + 6);
        frame.offsetX = static_cast<int16_t>(ReadU16(record + 8));
        frame.offsetY = static_cast<int16_t>(ReadU16(record + 10));
        frame.anchorX = static_cast<int16_t>(ReadU16(record + 12));
        frame.anchorY = static_cast<int16_t>(ReadU16(record + 14));
        frame.columns = ReadU16(record + 16);
        frame.rows = ReadU16(record + 18);
        const uint64_t count = uint64_t(frame.columns) * frame.rows;
        if (count == 0) continue;
        if (count > blocksLeft) break;
        blocksLeft -= count;
        frame.blocks = new (std::nothrow) CTexBlock[count];
        if (!frame.blocks) break;
        bool ok = true;
        for (uint64_t j = 0; j < count && ok; ++j)
            ok = ReadBlock(stream, frame.blocks[j], blockHeaderSize, texture, maxBytes);
        if (!ok) break;
    }
    // Frames the stop left behind keep no grid that has no blocks.
    for (uint32_t i = 0; i < frameCount; ++i) {
        sTexFrame_t& frame = *texture.GetFrame(i);
        if (!frame.blocks) frame.columns = frame.rows = 0;
    }
}

// ---- Older layout -----------------------------------------------------------------

void DecodeColourRuns(const uint8_t* in, uint32_t size, uint8_t* pixels, uint32_t total) {
    // A run byte n of 128 or more is followed by n - 128 literal 2-byte pixels; a smaller n is
    // followed by one 2-byte pixel repeated n times. For example, 0x83 and six bytes give three
    // pixels, and 0x05 AA BB gives five copies. Output stops at 'total'.
    uint32_t pos = 0, out = 0;
    while (pos < size) {
        const uint8_t n = in[pos++];
        if (n >= 128) {
            for (int k = 0; k < n - 128 && pos + 2 <= size; ++k, pos += 2) {
                if (out < total) std::memcpy(pixels + 2 * out++, in + pos, 2);
            }
        } else {
            if (pos + 2 > size) break;
            for (int k = 0; k < n && out < total; ++k) std::memcpy(pixels + 2 * out++, in + pos, 2);
            pos += 2;
        }
    }
}

// Each 7-byte block is a 4 x 4 tile: bytes 0-2 hold blue, green and red, with the high nibble for
// colour 0 and the low nibble for colour 1. Bytes 3-6 are rows of four 2-bit indices, lowest bits
// leftmost. Colours 2 and 3 are rounded 2:1 and 1:2 mixes, so 15 and 0 give 10 and 5. All four
// colours get alpha 15.
void DecodeColourBlocks(const uint8_t* in, uint32_t size, uint8_t* pixels, uint32_t width, uint32_t height) {
    // Tiles fill rows of width / 4 across, at most 64; with perRow 4, block 5 lands at left 4, top
    // 4.
    const uint32_t perRow = std::min<uint32_t>(width, 256) / 4;
    if (perRow == 0) return;  // narrower than one 4 x 4 block
    for (uint32_t b = 0; (b + 1) * 7 <= size; ++b) {
        const uint8_t* q = in + b * 7;
        const uint32_t c0[3] = {uint32_t(q[2] >> 4), uint32_t(q[1] >> 4), uint32_t(q[0] >> 4)};  // r, g, b
        const uint32_t c1[3] = {uint32_t(q[2] & 15), uint32_t(q[1] & 15), uint32_t(q[0] & 15)};
        uint16_t colours[4];
        auto word = [](uint32_t r, uint32_t g, uint32_t bl) {
            return static_cast<uint16_t>(0xF000 | r << 8 | g << 4 | bl);
        };
        colours[0] = word(c0[0], c0[1], c0[2]);
        colours[1] = word(c1[0], c1[1], c1[2]);
        uint32_t mix2[3], mix3[3];
        for (int c = 0; c < 3; ++c) {
            mix2[c] = (2 * c0[c] + c1[c] + 1) / 3;
            mix3[c] = (c0[c] + 2 * c1[c] + 1) / 3;
        }
        colours[2] = word(mix2[0], mix2[1], mix2[2]);
        colours[3] = word(mix3[0], mix3[1], mix3[2]);
        const uint32_t left = (b % perRow) * 4, top = (b / perRow) * 4;
        for (uint32_t y = 0; y < 4 && top + y < height; ++y) {
            for (uint32_t k = 0; k < 4 && left + k < width; ++k) {
                WriteU16(pixels + 2 * ((top + y) * width + left + k), colours[(q[3 + y] >> (2 * k)) & 3]);
            }
        }
    }
}

// One alpha byte covers two pixels: the high nibble goes to pixel 2 x pair and the low nibble to
// the next. Each nibble is ANDed with the pixel's alpha, so 0xF123 with nibble 7 becomes 0x7123.
void ApplyAlpha(uint8_t* pixels, uint32_t total, uint32_t pair, uint8_t a) {
    const uint32_t first = 2 * pair;
    auto mask = [&](uint32_t i, uint32_t nibble) {
        if (i >= total) return;
        const uint16_t p = ReadU16(pixels + 2 * i);
        WriteU16(pixels + 2 * i, static_cast<uint16_t>((p & 0x0FFF) | (((p >> 12) & nibble) << 12)));
    };
    mask(first, a >> 4);
    mask(first + 1, a & 15);
}

void DecodeAlphaRuns(const uint8_t* in, uint32_t size, uint8_t* pixels, uint32_t total) {
    // A run byte n up to 128 repeats the next byte over n pairs; a larger n is followed by n - 128
    // bytes, one per pair. Nine pixels make 5 pairs, the last covering one pixel.
    const uint32_t pairs = (total + 1) / 2;
    uint32_t pos = 0, pair = 0;
    while (pos < size && pair < pairs) {
        const uint8_t n = in[pos++];
        if (n <= 128) {
            if (pos >= size) break;
            const uint8_t a = in[pos++];
            for (int k = 0; k < n && pair < pairs; ++k) ApplyAlpha(pixels, total, pair++, a);
        } else {
            for (int k = 0; k < n - 128 && pos < size && pair < pairs; ++k) ApplyAlpha(pixels, total, pair++, in[pos++]);
        }
    }
}

// Allocated once per older-layout texture and reused for every block: pixels holds one decoded
// block, runs its colour data and alpha its alpha runs.
struct sOldScratch_t {
    uint8_t pixels[kOldMaxRunBytes];
    uint8_t runs[kOldMaxRunBytes];
    uint8_t alpha[kOldMaxAlphaBytes];
};

// Reads a u32 size and that many bytes (at most 'limit') into 'buffer'.
bool ReadSized(DataStreamInterface& stream, uint8_t* buffer, uint32_t limit, uint32_t* size) {
    uint8_t bytes[4];
    ReadZeroed(stream, bytes, 4);
    *size = ReadU32(bytes);
    if (*size > limit) return false;
    ReadZeroed(stream, buffer, *size);
    return true;
}

bool AllZero(const uint8_t* bytes, uint32_t count) {
    return std::all_of(bytes, bytes + count, [](uint8_t b) { return b == 0; });
}

bool DecodeOldBlock(DataStreamInterface& stream, uint8_t flags, CTexBlock& block, sOldScratch_t& scratch,
                    CTextureD3D& texture, uint32_t maxBytes) {
    // Each side is a byte plus one, 1 to 256: bytes 0x1F and 0x0F give 32 x 16, 512 pixels, 1024
    // bytes.
    uint8_t dims[2];
    ReadZeroed(stream, dims, 2);
    const uint32_t width = dims[0] + 1u, height = dims[1] + 1u, total = width * height;
    std::memset(scratch.pixels, 0, total * 2);
    uint32_t size = 0;
    // Runs take precedence over colour blocks, and raw pixels are read when neither flag is set;
    // alpha runs may follow any of the three.
    if (flags & kOldFlagRuns) {
        if (!ReadSized(stream, scratch.runs, kOldMaxRunBytes, &size)) return false;
        DecodeColourRuns(scratch.runs, size, scratch.pixels, total);
    } else if (flags & kOldFlagBlocks) {
        if (!ReadSized(stream, scratch.runs, kOldMaxRunBytes, &size)) return false;
        DecodeColourBlocks(scratch.runs, size, scratch.pixels, width, height);
    } else {
        ReadZeroed(stream, scratch.pixels, total * 2);
    }
    if (flags & kOldFlagAlpha) {
        if (!ReadSized(stream, scratch.alpha, kOldMaxAlphaBytes, &size)) return false;
        DecodeAlphaRuns(scratch.alpha, size, scratch.pixels, total);
    }
    block.compressed = 0;
    block.pixelFormat = kPixelArgb4444;
    block.reserved = 0;
    block.width = static_cast<uint16_t>(width);
    block.height = static_cast<uint16_t>(height);
    // A block of all-zero pixels, fully transparent, keeps no data and no size class and costs
    // nothing against maxBytes.
    if (AllZero(scratch.pixels, total * 2)) return true;
    if (!Fits(texture, total * 2, maxBytes)) return false;
    uint8_t* data = new (std::nothrow) uint8_t[total * 2];
    if (!data) return false;
    std::memcpy(data, scratch.pixels, total * 2);
    block.dataSize = total * 2;
    block.data = data;
    texture.SetMemorySize(texture.GetMemorySize() + block.dataSize);
    block.pool = ChoosePool(ePoolChoice::OlderLayout, kPixelArgb4444, block.width, block.height);
    return true;
}

CTextureD3D* DecodeOld(DataStreamInterface& stream, const uint8_t first[4], uint32_t maxBytes) {
    // The first four bytes, already read, are version, flags and a u16 frame count, and a u16
    // delay follows. A wrong version or a refused flag gives null; otherwise a texture is returned
    // even when empty or partly decoded.
    uint8_t delayBytes[2];
    ReadZeroed(stream, delayBytes, 2);
    const uint8_t version = first[0], flags = first[1];
    if (version != 3 || (flags & kOldFlagsRefused)) return nullptr;
    CTextureD3D* texture = new (std::nothrow) CTextureD3D;
    if (!texture) return nullptr;
    const uint32_t frameCount = ReadU16(first + 2);
    if (frameCount == 0 || frameCount > kTexMaxFrames) return texture;
    texture->SetFlags(0);
    texture->SetFrameCount(frameCount);
    texture->SetFrameDelay(ReadU16(delayBytes));
    std::unique_ptr<sOldScratch_t> scratch(new (std::nothrow) sOldScratch_t);
    if (!scratch) {
        texture->SelectFrame(0);
        return texture;
    }
    for (uint32_t i = 0; i < frameCount; ++i) {
        uint8_t record[kOldFrameRecordSize];
        // Frame record: width at 0-1, height 2-3, x and y offsets 4-7, columns byte 8, rows byte
        // 9.
        ReadZeroed(stream, record, sizeof record);
        const uint8_t columns = record[8], rows = record[9];
        // A grid over 16 in either direction ends decoding; this and later frames keep no blocks.
        if (columns > 16 || rows > 16) break;
        sTexFrame_t& frame = *texture->GetFrame(i);
        frame.width = ReadU16(record);
        frame.height = ReadU16(record + 2);
        frame.textureWidth = static_cast<uint16_t>(std::min<uint32_t>(RoundOldTextureSide(frame.width), 0xFFFF));
        frame.textureHeight = static_cast<uint16_t>(std::min<uint32_t>(RoundOldTextureSide(frame.height), 0xFFFF));
        frame.offsetX = static_cast<int16_t>(ReadU16(record + 4));
        frame.offsetY = static_cast<int16_t>(ReadU16(record + 6));
        const uint32_t count = uint32_t(columns) * rows;
        if (count == 0) continue;
        frame.blocks = new (std::nothrow) CTexBlock[count];
        if (!frame.blocks) break;
        // Columns and rows are set only after the block array exists, so a frame without one is
        // never given a grid here.
        frame.columns = columns;
        frame.rows = rows;
        bool ok = true;
        for (uint32_t j = 0; j < count && ok; ++j)
            ok = DecodeOldBlock(stream, flags, frame.blocks[j], *scratch, *texture, maxBytes);
        if (!ok) break;
    }
    texture->SelectFrame(0);
    return texture;
}

// ---- Validation of the older layout ---------------------------------------------

class CBoundedReader {
public:
    CBoundedReader(const uint8_t* data, size_t length) : m_data(data), m_length(length) {}
    // Compares against what is left instead of forming m_pos + count, so a huge count cannot wrap;
    // m_pos never passes m_length because only Take moves it, after Has.
    bool Has(size_t count) const { return count <= m_length - m_pos; }
    const uint8_t* Take(size_t count) {
        if (!Has(count)) return nullptr;
        const uint8_t* p = m_data + m_pos;
        m_pos += count;
        return p;
    }

private:
    const uint8_t* m_data;
    size_t m_length;
    size_t m_pos = 0;
};

bool ValidColourRuns(const uint8_t* in, uint32_t size, uint64_t total) {
    // Uses the same run grammar as DecodeColourRuns, but every run must be complete and the runs
    // must give exactly 'total' pixels. For 4 pixels, 0x82 with four bytes then 0x02 with two
    // bytes passes.
    uint64_t pixels = 0;
    uint32_t pos = 0;
    while (pos < size) {
        const uint8_t n = in[pos++];
        if (n >= 128) {
            const uint32_t bytes = 2u * (n - 128);
            if (bytes > size - pos) return false;
            pos += bytes;
            pixels += n - 128;
        } else {
            if (2 > size - pos) return false;
            pos += 2;
            pixels += n;
        }
    }
    return pixels == total;
}

bool ValidAlphaRuns(const uint8_t* in, uint32_t size, uint64_t total) {
    // For an even total both final tests agree; for an odd one only the second holds, e.g. 9
    // pixels need 5 alpha bytes.
    uint64_t bytes = 0;
    uint32_t pos = 0;
    while (pos < size) {
        const uint8_t n = in[pos++];
        if (n >= 128) {  // 128 counts as a literal of none here
            if (uint32_t(n - 128) > size - pos) return false;
            pos += n - 128;
            bytes += n - 128;
        } else {
            if (pos >= size) return false;
            ++pos;
            bytes += n;
        }
    }
    return bytes * 2 == total || bytes == (total + 1) / 2;
}

bool ValidOldBlock(CBoundedReader& reader, uint8_t flags) {
    const uint8_t* dims = reader.Take(2);
    if (!dims) return false;
    const uint64_t total = uint64_t(dims[0] + 1) * (dims[1] + 1);
    constexpr uint32_t kMaxColourBytes = 262144;
    if (flags & kOldFlagRuns) {
        const uint8_t* p = reader.Take(4);
        if (!p) return false;
        const uint32_t size = ReadU32(p);
        const uint8_t* runs = size <= kMaxColourBytes ? reader.Take(size) : nullptr;
        if (!runs || !ValidColourRuns(runs, size, total)) return false;
    } else if (flags & kOldFlagBlocks) {
        const uint8_t* p = reader.Take(4);
        if (!p) return false;
        const uint32_t size = ReadU32(p);
        // Colour blocks must take 7 bytes per 16 pixels, so 16 x 16 gives 112. A pixel count that
        // is not a multiple of 16 gives a fraction no u32 equals, so such a block fails.
        if (size > kMaxColourBytes || double(size) != double(total * 2) / 32.0 * 7.0 || !reader.Take(size))
            return false;
        if (flags & kOldFlagAlpha) {
            const uint8_t* q = reader.Take(4);
            if (!q) return false;
            const uint32_t alphaSize = ReadU32(q);
            const uint8_t* runs = alphaSize <= kOldMaxAlphaBytes ? reader.Take(alphaSize) : nullptr;
            if (!runs || !ValidAlphaRuns(runs, alphaSize, total)) return false;
        }
    } else if (!reader.Take(total * 2)) {
        return false;
    }
    return true;
}

}  // namespace

uint32_t RoundOldTextureSide(uint32_t side) {
    // Rounds up to 8 when the side's low byte is under 128, else to 16: 100 gives 104, 130 gives
    // 144, 300 (44 past 256) gives 304.
    const uint32_t step = (side % 256) < 128 ? 8 : 16;
    return (side + step - 1) / step * step;
}

CTextureD3D* DecodeTex(DataStreamInterface& stream, uint32_t maxBytes) {
    uint8_t first[4];
    ReadZeroed(stream, first, 4);
    if (ReadU32(first) != kTexMagic) return DecodeOld(stream, first, maxBytes);
    CTextureD3D* texture = new (std::nothrow) CTextureD3D;
    // Null only when the texture cannot be allocated; a bad current-layout file still gives a
    // texture, possibly with no frames.
    if (!texture) return nullptr;
    DecodeCurrent(stream, *texture, maxBytes);
    texture->SelectFrame(0);
    return texture;
}

bool ValidateOldTex(const uint8_t* data, size_t length) {
    if (!data) return false;
    CBoundedReader reader(data, length);
    const uint8_t* header = reader.Take(6);
    // Needs version 3 and at least one of flag bits 0 and 1, then a frame count of 1 to 512 and,
    // at most 512, the u16 the decoder takes as frame delay.
    if (!header || header[0] != 3 || (header[1] & 3) == 0) return false;
    const uint8_t flags = header[1];
    const uint32_t frames = ReadU16(header + 2);
    if (frames < 1 || frames > 512 || ReadU16(header + 4) > 512) return false;
    for (uint32_t i = 0; i < frames; ++i) {
        const uint8_t* record = reader.Take(kOldFrameRecordSize);
        if (!record) return false;
        const int w = ReadU16(record), h = ReadU16(record + 2);
        const int x = static_cast<int16_t>(ReadU16(record + 4)), y = static_cast<int16_t>(ReadU16(record + 6));
        const int columns = record[8], rows = record[9];
        if (w < 1 || w > 2048 || h < 1 || h > 2048 || x < -1024 || x > 1024 || y < -1024 || y > 1024) return false;
        if (columns < 1 || columns > 8 || rows < 1 || rows > 8) return false;
        for (int j = 0; j < columns * rows; ++j) {
            if (!ValidOldBlock(reader, flags)) return false;
        }
    }
    // Bytes after the last frame are not checked; reading every frame within the length is enough.
    return true;
}
