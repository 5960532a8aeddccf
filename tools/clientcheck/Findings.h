// What a client-folder check found: problems (each with its file, what is
// wrong and how serious) and the images it decoded, written as readable
// lines for a terminal or as one JSON object for scripts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

enum class eSeverity { Error, Warning };

struct sFinding_t {
    eSeverity severity;
    std::string file;  // relative to the client folder, UTF-8, '/' separators
    std::string message;
};

// One decoded image: frame 0's size, the frame count and the bytes of block
// data the engine keeps for it.
struct sImageInfo_t {
    std::string file;
    int width = 0;
    int height = 0;
    uint32_t frames = 0;
    uint32_t memory = 0;
    bool olderLayout = false;
};

class CFindings {
public:
    // Safe to call from the decoding threads.
    void Add(eSeverity severity, const std::string& file, const std::string& message);
    void AddImage(sImageInfo_t image);

    bool Clean() const { return m_findings.empty(); }
    size_t Count(eSeverity severity) const;

    // Problems sorted by file, then the counts.
    void WriteText(FILE* out, const std::string& folder) const;
    void WriteJson(FILE* out, const std::string& folder) const;

private:
    void Sort() const;

    mutable std::mutex m_lock;
    mutable std::vector<sFinding_t> m_findings;
    mutable std::vector<sImageInfo_t> m_images;
};

// The text as a JSON string literal, quotes included.
std::string JsonString(const std::string& text);
