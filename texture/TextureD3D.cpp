/*
 * Builds textures out of pixel data and answers queries about them. CreateFromArgb cuts a picture
 * into blocks of 4:4:4:4 pixels. CreateFromPixels copies 32-bit pixels into one row of columns at
 * most 128 wide. Each block's pool comes from ChoosePool. Frames live in m_frames. m_current
 * points into that vector, so it must be re-taken with SelectFrame whenever the vector changes.
 * Animate and NextFrame pick the current frame, the getters and setters work on it, and HitTest
 * maps a screen point through its anchor and offset into a block's pixels.
 */
#include "texture/TextureD3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/ByteOrder.h"
#include "texture/PixelConvert.h"
#include "texture/TexBlock.h"

namespace {

// Height classes of the text block allocator: at most 16, 32, 64 or 256 rows;
// taller blocks get no data.
bool FitsTextHeightClass(int height) { return height <= 256; }

// Keeps the high nibble of each BGRA byte, with alpha highest, then red, green and blue. For
// example, B=0xFF, G=0x80, R=0x10 and A=0x00 give 0x018F.
uint16_t Narrow4444(const uint8_t* bgra) {
    return static_cast<uint16_t>((bgra[3] >> 4) << 12 | (bgra[2] >> 4) << 8 | (bgra[1] >> 4) << 4 | (bgra[0] >> 4));
}

// Second scratch of HitTest: one block converted to 4:4:4:4 (main thread only).
uint8_t* HitScratch() {
    // Allocated on the first call and reused after that. It holds the largest block HitTest
    // converts: 512 by 512 pixels at two bytes each.
    static uint8_t* scratch = new uint8_t[512 * 512 * 2];
    return scratch;
}

}  // namespace

// There are two tilings. The first is used when both sizes run at least 97 pixels into their last
// 128-pixel span: for example, 250 by 250 gives columns 128,122 and rows 128,122. Otherwise
// columns are 256 wide with at most one 128 and one remainder, and rows are 64 high: 200 by 100
// gives columns 128,72 and rows 64,36.
void CTextureD3D::SplitIntoBlocks(int width, int height, std::vector<int>& columnWidths, std::vector<int>& rowHeights) {
    columnWidths.clear();
    rowHeights.clear();
    if (width <= 0 || height <= 0) return;
    // (width - 1) % 128 >= 96 means the width is 97..128 past a multiple of 128. Cutting there
    // leaves a nearly full last column.
    if ((width - 1) % 128 >= 96 && (height - 1) % 128 >= 96) {
        columnWidths.assign(width / 128, 128);
        if (width % 128) columnWidths.push_back(width % 128);
        rowHeights.assign(height / 128, 128);
        if (height % 128) rowHeights.push_back(height % 128);
        return;
    }
    columnWidths.assign(width / 256, 256);
    int rest = width % 256;
    if (rest >= 128) {
        columnWidths.push_back(128);
        rest -= 128;
    }
    if (rest) columnWidths.push_back(rest);
    rowHeights.assign(height / 64, 64);
    if (height % 64) rowHeights.push_back(height % 64);
}

int CTextureD3D::CreateFromArgb(int width, int height, const void* pixels, int pitch) {
    if (!pixels || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF || pitch < 0) return 0;
    // A pitch of zero means the rows are packed at four bytes per pixel.
    const size_t stride = pitch ? size_t(pitch) : size_t(width) * 4;
    if (stride < size_t(width) * 4) return 0;
    std::vector<int> columns, rows;
    SplitIntoBlocks(width, height, columns, rows);
    const size_t count = columns.size() * rows.size();
    // Blocks are stored row by row: block (i, j) sits at i * columns + j.
    CTexBlock* blocks = new (std::nothrow) CTexBlock[count];
    if (!blocks) return 0;
    const uint8_t* source = static_cast<const uint8_t*>(pixels);
    int top = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        int left = 0;
        for (size_t j = 0; j < columns.size(); ++j) {
            CTexBlock& block = blocks[i * columns.size() + j];
            block.pixelFormat = kPixelArgb4444;
            block.width = static_cast<uint16_t>(columns[j]);
            block.height = static_cast<uint16_t>(rows[i]);
            block.dataSize = uint32_t(columns[j]) * rows[i] * 2;
            block.data = new (std::nothrow) uint8_t[block.dataSize];
            // When the allocation fails, the block stays in the grid with dataSize 0 and adds
            // nothing to m_memorySize.
            if (block.data) {
                for (int y = 0; y < rows[i]; ++y) {
                    const uint8_t* in = source + size_t(top + y) * stride + size_t(left) * 4;
                    uint8_t* out = block.data + size_t(y) * columns[j] * 2;
                    for (int x = 0; x < columns[j]; ++x) WriteU16(out + 2 * x, Narrow4444(in + 4 * x));
                }
                m_memorySize += block.dataSize;
            } else {
                block.dataSize = 0;
            }
            block.pool = ChoosePool(ePoolChoice::Picture, kPixelArgb4444, block.width, block.height);
            left += columns[j];
        }
        top += rows[i];
    }
    sTexFrame_t frame;
    frame.width = frame.textureWidth = static_cast<uint16_t>(width);
    frame.height = frame.textureHeight = static_cast<uint16_t>(height);
    frame.columns = static_cast<uint16_t>(columns.size());
    frame.rows = static_cast<uint16_t>(rows.size());
    frame.blocks = blocks;
    m_frames.push_back(frame);
    m_frameCount = static_cast<uint32_t>(m_frames.size());
    // The new frame is selected through SelectFrame because push_back may have moved the vector,
    // which would leave the old m_current pointer stale.
    SelectFrame(m_frameCount - 1);
    return 1;
}

int CTextureD3D::CreateFromPixels(int width, int height, const void* pixels) {
    // A texture that already has frames is left unchanged and still reports success.
    if (!m_frames.empty()) return 1;
    if (!pixels || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return 0;
    const int columns = (width + 127) / 128;
    CTexBlock* blocks = new (std::nothrow) CTexBlock[columns];
    if (!blocks) return 0;
    m_memorySize = 0;
    const uint8_t* source = static_cast<const uint8_t*>(pixels);
    for (int k = 0; k < columns; ++k) {
        CTexBlock& block = blocks[k];
        block.pixelFormat = kPixelArgb32;
        // The last column takes the remainder: a width of 300 gives three columns, 128, 128 and 44
        // wide.
        block.width = static_cast<uint16_t>(k == columns - 1 ? (width - 1) % 128 + 1 : 128);
        block.height = static_cast<uint16_t>(height);
        block.dataSize = uint32_t(block.width) * height * 4;
        // Blocks taller than 256 rows keep their dataSize but get no data, and their copy loop is
        // skipped.
        block.data = FitsTextHeightClass(height) ? new (std::nothrow) uint8_t[block.dataSize] : nullptr;
        if (block.data) {
            for (int y = 0; y < height; ++y)
                std::memcpy(block.data + size_t(y) * block.width * 4, source + (size_t(y) * width + k * 128) * 4,
                            size_t(block.width) * 4);
        }
        m_memorySize += block.dataSize;
        block.pool = ChoosePool(ePoolChoice::Picture, kPixelArgb32, block.width, block.height);
    }
    sTexFrame_t frame;
    frame.width = frame.textureWidth = static_cast<uint16_t>(width);
    frame.height = frame.textureHeight = static_cast<uint16_t>(height);
    frame.columns = static_cast<uint16_t>(columns);
    frame.rows = 1;
    frame.blocks = blocks;
    m_frames.assign(1, frame);
    m_frameCount = 1;
    SelectFrame(0);
    return 1;
}

CTextureInterface* CTextureD3D::ReleasePixels() {
    if (!m_frames.empty() && m_frames[0].blocks) {
        // Frames built by CreateFromPixels have a single row, so the column count covers every
        // block of frame 0.
        for (int k = 0; k < m_frames[0].columns; ++k) delete[] m_frames[0].blocks[k].data;
        delete[] m_frames[0].blocks;
    }
    m_frames.clear();
    m_frameCount = 0;
    m_memorySize = 0;
    m_current = nullptr;
    return this;
}

void CTextureD3D::ReleaseBlocks() {
    for (sTexFrame_t& frame : m_frames) {
        if (!frame.blocks) continue;
        // Each frame's grid holds columns × rows blocks, each with its own data array to free.
        const size_t count = size_t(frame.columns) * frame.rows;
        for (size_t i = 0; i < count; ++i) {
            delete[] frame.blocks[i].data;
            frame.blocks[i].data = nullptr;
        }
        delete[] frame.blocks;
        frame.blocks = nullptr;
    }
    m_frames.clear();
    m_current = nullptr;
}

void CTextureD3D::SetFrameCount(uint32_t count) {
    if (count == 0) return;
    m_frameCount = count;
    m_frames.resize(count);
    // The current frame pointer refers into the vector.
    m_current = nullptr;
}

int CTextureD3D::GetWidth() { return m_current ? m_current->width : 0; }
int CTextureD3D::GetHeight() { return m_current ? m_current->height : 0; }
// The drawn size is the smaller of the frame size and the texture size.
int CTextureD3D::GetDrawWidth() { return m_current ? std::min(m_current->width, m_current->textureWidth) : 0; }
int CTextureD3D::GetDrawHeight() { return m_current ? std::min(m_current->height, m_current->textureHeight) : 0; }
int CTextureD3D::GetOffsetX() { return m_current ? m_current->offsetX : 0; }
int CTextureD3D::GetOffsetY() { return m_current ? m_current->offsetY : 0; }
int CTextureD3D::GetAnchorX() { return m_current ? m_current->anchorX : 0; }
int CTextureD3D::GetAnchorY() { return m_current ? m_current->anchorY : 0; }

void CTextureD3D::SetOffset(int x, int y) {
    if (!m_current) return;
    m_current->offsetX = static_cast<int16_t>(x);
    m_current->offsetY = static_cast<int16_t>(y);
}

void CTextureD3D::SetAnchor(int x, int y) {
    if (!m_current) return;
    m_current->anchorX = static_cast<int16_t>(x);
    m_current->anchorY = static_cast<int16_t>(y);
}

void CTextureD3D::Animate(uint32_t tick) {
    if (!m_animated || m_frameCount <= 1) return;
    // A zero delay is stored as 1, so the division below never divides by zero.
    if (m_frameDelay == 0) m_frameDelay = 1;
    // Twice the delay in 64 bits: in 32 bits a delay of 2^31 would wrap to 0.
    const uint32_t frame = static_cast<uint32_t>((tick / (2 * uint64_t(m_frameDelay))) % m_frameCount);
    // For example, a delay of 50, a tick of 1000 and 4 frames give 1000 / 100 = 10, and 10 % 4 =
    // frame 2. The frame is re-selected only when it changes or when no frame is current.
    if (frame != m_currentIndex || !m_current) SelectFrame(frame);
}

sTexFrame_t* CTextureD3D::SelectFrame(uint32_t index) {
    // An index past the frame count wraps to 0, which is how NextFrame cycles.
    if (index >= m_frameCount) index = 0;
    m_currentIndex = index;
    // m_current is null when the frame count set by SetFrameCount exceeds the frames actually
    // held.
    m_current = index < m_frames.size() ? &m_frames[index] : nullptr;
    return m_current;
}

sTexFrame_t* CTextureD3D::GetFrame(uint32_t index) {
    return index < m_frameCount && index < m_frames.size() ? &m_frames[index] : nullptr;
}

void CTextureD3D::ClearFrames() {
    m_frames.clear();
    m_current = nullptr;
}

int CTextureD3D::HitTest(int x, int y, float scaleX, float scaleY) {
    const sTexFrame_t* frame = m_current;
    // A zero or non-finite scale maps no point into the picture.
    if (!frame || !std::isfinite(scaleX) || !std::isfinite(scaleY) || scaleX == 0.0f || scaleY == 0.0f) return 0;
    // The screen point is scaled back into picture pixels. With scale 2, x = 41 gives trunc(20.5)
    // = 20, and an anchor of 0 with an offset of 5 then gives px = 15.
    const double sx = std::trunc(x / double(scaleX)), sy = std::trunc(y / double(scaleY));
    const double px = frame->anchorX + sx - frame->offsetX;
    const double py = frame->anchorY + sy - frame->offsetY;
    // Right and bottom edges are exclusive.
    if (px < 0 || py < 0 || px >= frame->textureWidth || py >= frame->textureHeight) return 0;
    const int ix = static_cast<int>(px), iy = static_cast<int>(py);
    // Return values: 0 means outside, 2 means an opaque pixel or a block whose format is not read,
    // and 1 means every other inside point. With no blocks, any inside point counts as 1.
    if (!frame->blocks) return 1;
    int top = 0;
    for (int r = 0; r < frame->rows; ++r) {
        const CTexBlock* row = frame->blocks + size_t(r) * frame->columns;
        int left = 0;
        for (int c = 0; c < frame->columns; ++c) {
            const CTexBlock& block = row[c];
            if (ix >= left && ix < left + block.width && iy >= top && iy < top + block.height) {
                // Only 4:4:4:4 and DXT3 blocks are read. Every other format counts as opaque.
                if (block.pixelFormat != kPixelArgb4444 && block.pixelFormat != kPixelDxt3) return 2;
                // The pixels come from BlockPixels, with InflateScratch passed as its buffer. A
                // null result counts as 1.
                const uint8_t* pixels = BlockPixels(block, InflateScratch());
                if (!pixels) return 1;
                if (block.pixelFormat == kPixelDxt3) {
                    // A block larger than 512 by 512 would not fit HitScratch, so it counts as 1
                    // instead of being converted.
                    if (block.width > 512 || block.height > 512) return 1;
                    ConvertPixels(kPixelArgb4444, HitScratch(), block.width * 2, block.height, kPixelDxt3, pixels,
                                  block.width, block.height);
                    pixels = HitScratch();
                }
                const uint16_t value = ReadU16(pixels + (size_t(iy - top) * block.width + (ix - left)) * 2);
                // Below 0x1000 the alpha nibble is zero, which makes the pixel fully transparent.
                return value < 0x1000 ? 1 : 2;
            }
            left += block.width;
        }
        // Every block in a row shares the row's height, so the first block's height advances to
        // the next row.
        top += row[0].height;
    }
    // This is reached when the point lies inside the texture size but outside every block.
    return 1;
}
