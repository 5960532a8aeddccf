// The engine's picture: one or more animation frames, each a grid of blocks
// whose pixel data stays in memory until drawn. The virtual slots are in
// their fixed order.
#pragma once

#include <cstdint>
#include <vector>

class CTexBlock;

// One frame; the .tex frame header fills the first ten fields.
struct sTexFrame_t {
    uint16_t width = 0;          // picture size
    uint16_t height = 0;
    uint16_t textureWidth = 0;   // size of the block grid
    uint16_t textureHeight = 0;
    int16_t offsetX = 0;         // drawn relative to the drawing point
    int16_t offsetY = 0;
    int16_t anchorX = 0;         // subtracted from the offset when drawing
    int16_t anchorY = 0;
    uint16_t columns = 0;        // block grid
    uint16_t rows = 0;
    CTexBlock* blocks = nullptr; // columns x rows blocks, row-major, or null
};

class CTextureInterface {
public:
    virtual ~CTextureInterface() {}                                                           // 0
    // The column widths and row heights (256, 128 and the rest) a width x height picture is cut into;
    // both empty unless both sides are above 0.
    virtual void SplitIntoBlocks(int width, int height, std::vector<int>& columnWidths,
                                 std::vector<int>& rowHeights) = 0;                           // 1
    // 32-bit pixels (bytes B, G, R, A), pitch 0 = width x 4; adds a frame.
    virtual int CreateFromArgb(int width, int height, const void* pixels, int pitch) = 0;   // 2
    // 32-bit A8R8G8B8 rows without padding; adds a frame; 1, or 0 when the blocks cannot be allocated.
    virtual int CreateFromPixels(int width, int height, const void* pixels) = 0;            // 3
    // Frees the pixel blocks of a text picture; returns this texture.
    virtual CTextureInterface* ReleasePixels() = 0;                                          // 4
    // Slots 5 and 6: the .tex header flags (bit 0: not animated).
    virtual uint32_t GetFlags() = 0;                                                         // 5
    virtual void SetFlags(uint32_t flags) = 0;                                               // 6
    virtual uint32_t GetFrameCount() = 0;                                                    // 7
    // Slots 7 and 8: the frame count; setting resizes the frame list (new frames are empty) and ignores 0.
    virtual void SetFrameCount(uint32_t count) = 0;                                          // 8
    // Slots 9 and 10: each frame shows for twice this many ticks of Animate.
    virtual uint32_t GetFrameDelay() = 0;                                                    // 9
    virtual void SetFrameDelay(uint32_t delay) = 0;                                          // 10
    // Slots 11 and 12: the texture id (library x 65536 + index); 0 for one loaded by file name.
    virtual int32_t GetId() = 0;                                                             // 11
    virtual void SetId(int32_t id) = 0;                                                      // 12
    virtual uint32_t GetCurrentFrameIndex() = 0;                                             // 13
    // Slots 14 to 21: the current frame's picture size, drawn size (picture clipped to its block grid), offset
    // and anchor in pixels; 0 without a current frame.
    virtual int GetWidth() = 0;                                                              // 14
    virtual int GetHeight() = 0;                                                             // 15
    virtual int GetDrawWidth() = 0;                                                          // 16
    virtual int GetDrawHeight() = 0;                                                         // 17
    virtual int GetOffsetX() = 0;                                                            // 18
    virtual int GetOffsetY() = 0;                                                            // 19
    virtual int GetAnchorX() = 0;                                                            // 20
    virtual int GetAnchorY() = 0;                                                            // 21
    // Whether Animate moves through the frames.
    virtual void SetAnimated(bool animated) = 0;                                             // 22
    // Slots 23 and 24 set the current frame's offset and anchor in pixels (nothing without a current frame).
    virtual void SetOffset(int x, int y) = 0;                                                // 23
    virtual void SetAnchor(int x, int y) = 0;                                                // 24
    // Selects the frame for the tick (the graphics frame counter) while animated and with more than one
    // frame.
    virtual void Animate(uint32_t tick) = 0;                                                 // 25
    // Makes frame index current (an index past the end selects frame 0) and returns it.
    virtual sTexFrame_t* SelectFrame(uint32_t index) = 0;                                    // 26
    // Selects the next frame and returns it.
    virtual sTexFrame_t* NextFrame() = 0;                                                    // 27
    // The current frame, or null.
    virtual sTexFrame_t* GetCurrentFrame() = 0;                                              // 28
    // Frame index, or null past the end.
    virtual sTexFrame_t* GetFrame(uint32_t index) = 0;                                       // 29
    // Empties the frame list; the blocks are not freed.
    virtual void ClearFrames() = 0;                                                          // 30
    // Slots 31 and 32: bytes of block data, counted against the texture manager's memory limit.
    virtual void SetMemorySize(uint32_t size) = 0;                                           // 31
    virtual uint32_t GetMemorySize() = 0;                                                    // 32
    // True when the flags and the mask share a bit.
    virtual bool HasFlag(uint32_t mask) = 0;                                                 // 33
    // 0 outside, 1 transparent, 2 opaque; a zero scale answers 0.
    virtual int HitTest(int x, int y, float scaleX, float scaleY) = 0;                       // 34
};
