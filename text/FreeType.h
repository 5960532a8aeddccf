// CFreeType: the module's one TrueType rasteriser. It loads faces, renders a
// character of the current face at the current pixel size into a coverage
// bitmap, and keeps up to 300 rendered glyphs per face, evicting the 30 least
// recently used when the 301st arrives.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/FreeTypeInterface.h"

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

constexpr int kGlyphCacheLimit = 300;
constexpr int kGlyphEvictBatch = 30;

class CFreeType : public CFreeTypeInterface {
public:
    CFreeType();
    ~CFreeType() override;
    CFreeType(const CFreeType&) = delete;
    CFreeType& operator=(const CFreeType&) = delete;

    int GetCurrentFace() override { return m_current; }
    bool SelectFace(int number) override;
    bool GetGlyphBitmap(sGlyphBitmap_t** out, uint16_t code) override;
    // Face 0 of the file; a collection's other faces through LoadFaceIndex.
    bool LoadFace(const char* path) override;
    bool SetPixelSize(int size, int* cellWidth, int* lineHeight, int* baselineOffset) override;

    bool LoadFaceIndex(const char* path, int index);
    int FaceCount() const { return static_cast<int>(m_faces.size()); }
    // Cached glyphs of the current face, and whether a key is among them.
    int CachedGlyphCount() const;
    bool IsCached(uint16_t code, int size) const;
    // FreeType size requests made on the current face so far.
    int SizeRequests() const;

private:
    struct sFace_t {
        FT_Face face = nullptr;
        std::string path;
        int pixelSize = 0;
        int ascent = 12;
        int descent = 0;
        int cellWidth = 12;
        int lineHeight = 12;
        int sizeRequests = 0;
        std::map<uint32_t, std::unique_ptr<sGlyphBitmap_t>> glyphs;
        std::list<uint32_t> recency;  // most recent first
        std::unordered_map<uint32_t, std::list<uint32_t>::iterator> recencyNodes;
    };
    sFace_t* Current();
    const sFace_t* Current() const;
    bool ApplySize(sFace_t& face, int size);
    bool RenderGlyph(sFace_t& face, uint16_t code, sGlyphBitmap_t* glyph);
    void Evict(sFace_t& face);

    FT_Library m_library = nullptr;
    std::vector<std::unique_ptr<sFace_t>> m_faces;
    int m_current = 0;
};

// The module-wide rasteriser, made on first use and kept until unload.
CFreeType* GetFreeType();
