// CTextureD3D: the only implementation of CTextureInterface. Frames are held
// by value; block arrays and block data belong to whoever built them and are
// freed by ReleaseBlocks (the texture manager's release) or ReleasePixels
// (text textures), not by the destructor.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/TextureInterface.h"

class CTextureD3D : public CTextureInterface {
public:
    CTextureD3D() = default;
    ~CTextureD3D() override = default;
    CTextureD3D(const CTextureD3D&) = delete;
    CTextureD3D& operator=(const CTextureD3D&) = delete;

    void SplitIntoBlocks(int width, int height, std::vector<int>& columnWidths, std::vector<int>& rowHeights) override;
    int CreateFromArgb(int width, int height, const void* pixels, int pitch) override;
    int CreateFromPixels(int width, int height, const void* pixels) override;
    CTextureInterface* ReleasePixels() override;
    uint32_t GetFlags() override { return m_flags; }
    void SetFlags(uint32_t flags) override { m_flags = flags; }
    uint32_t GetFrameCount() override { return m_frameCount; }
    void SetFrameCount(uint32_t count) override;
    uint32_t GetFrameDelay() override { return m_frameDelay; }
    void SetFrameDelay(uint32_t delay) override { m_frameDelay = delay; }
    int32_t GetId() override { return m_id; }
    void SetId(int32_t id) override { m_id = id; }
    uint32_t GetCurrentFrameIndex() override { return m_currentIndex; }
    int GetWidth() override;
    int GetHeight() override;
    int GetDrawWidth() override;
    int GetDrawHeight() override;
    int GetOffsetX() override;
    int GetOffsetY() override;
    int GetAnchorX() override;
    int GetAnchorY() override;
    void SetAnimated(bool animated) override { m_animated = animated; }
    void SetOffset(int x, int y) override;
    void SetAnchor(int x, int y) override;
    void Animate(uint32_t tick) override;
    sTexFrame_t* SelectFrame(uint32_t index) override;
    sTexFrame_t* NextFrame() override { return SelectFrame(m_currentIndex + 1); }
    sTexFrame_t* GetCurrentFrame() override { return m_current; }
    sTexFrame_t* GetFrame(uint32_t index) override;
    void ClearFrames() override;
    void SetMemorySize(uint32_t size) override { m_memorySize = size; }
    uint32_t GetMemorySize() override { return m_memorySize; }
    bool HasFlag(uint32_t mask) override { return (m_flags & mask) != 0; }
    int HitTest(int x, int y, float scaleX, float scaleY) override;

    // Frees every block's data (array delete) and every block array, then
    // empties the frames.
    void ReleaseBlocks();
    bool IsAnimated() const { return m_animated; }

private:
    uint32_t m_flags = 0;
    uint32_t m_frameCount = 0;
    uint32_t m_frameDelay = 0;
    int32_t m_id = 0;
    uint32_t m_memorySize = 0;
    uint32_t m_currentIndex = 0;
    bool m_animated = true;
    std::vector<sTexFrame_t> m_frames;
    sTexFrame_t* m_current = nullptr;
};
