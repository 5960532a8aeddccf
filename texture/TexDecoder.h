// The .tex decoder and the older layout's validator.
//
// Current layout: magic 31 58 45 54, u32 header size, a 20-byte header
// (frame and block header sizes, flags, delay, frame count 1..256), frames of
// a 20-byte header and columns x rows blocks of a 16-byte header plus data.
// Older layout: version 3, flags, u16 frame count, u16 delay, frames of a
// 10-byte record (u16 width, height, offset x, offset y, u8 columns, rows)
// and blocks of 16-bit pixels as raw data, colour runs or 4 x 4 colour blocks
// with an optional alpha run stream.
//
// Limits enforced beyond the format's own: frame and block headers longer
// than the records are read as far as they fit and the rest skipped; at most
// kMaxBlocksPerFile blocks; a data size beyond the bytes left in the stream,
// or uncompressed data shorter than the block's pixels need, leaves the block
// without data; older-layout run writes stay inside the block and block-coded
// data above 131,072 bytes stops decoding; a block that would take the
// image's block data past kMaxImageBytes stops decoding. A limit broken after
// the texture exists stops decoding and returns what was built.
//
// An older-layout block whose pixels all decode to 0 (transparent black:
// empty colour data, say) keeps no data and no size class, like a
// current-layout block of data size 0: it draws nothing and hit-tests as
// transparent, as its pixels would, and holds no memory of its own.
#pragma once

#include <cstddef>
#include <cstdint>

class CTextureD3D;
class DataStreamInterface;

constexpr uint32_t kTexMagic = 0x54455831;
constexpr uint32_t kTexHeaderSize = 20;
constexpr uint32_t kTexFrameHeaderSize = 20;
constexpr uint32_t kTexBlockHeaderSize = 16;
constexpr uint32_t kTexMaxFrames = 256;
constexpr uint64_t kMaxBlocksPerFile = 65536;
constexpr uint32_t kOldFrameRecordSize = 10;
constexpr uint32_t kOldMaxRunBytes = 131072;
constexpr uint32_t kOldMaxAlphaBytes = 65536;
constexpr uint8_t kOldFlagRuns = 0x10;
constexpr uint8_t kOldFlagBlocks = 0x20;
constexpr uint8_t kOldFlagAlpha = 0x40;
constexpr uint8_t kOldFlagsRefused = 0x8D;
// The most block data one image holds: 100 MiB, the texture cache's
// default limit (CTexManager::kDefaultMemoryLimit).
constexpr uint32_t kMaxImageBytes = 104857600;

// A new texture from the stream's current position, or null (allocation
// failure, or an older-layout file with a version other than 3 or a refused
// flag). Its block data stays within maxBytes.
CTextureD3D* DecodeTex(DataStreamInterface& stream, uint32_t maxBytes = kMaxImageBytes);

// The older layout's consistency check over a whole file in memory.
bool ValidateOldTex(const uint8_t* data, size_t length);

// Texture size of an older-layout frame side: multiples of 8 when
// (d mod 256) < 128, else of 16.
uint32_t RoundOldTextureSide(uint32_t side);
