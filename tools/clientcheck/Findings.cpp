/*
 * Collects problems and decoded-image records behind one mutex, so the image threads and the main
 * thread can add to them at once, and prints them. Both writers sort the two lists by file first,
 * then print either one line per problem plus a summary line, or one JSON object holding the
 * counts, the problems and the images, with every string passed through JsonString.
 */
#include "tools/clientcheck/Findings.h"

#include <algorithm>
#include <cinttypes>

void CFindings::Add(eSeverity severity, const std::string& file, const std::string& message) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_findings.push_back({severity, file, message});
}

void CFindings::AddImage(sImageInfo_t image) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_images.push_back(std::move(image));
}

// Takes the lock itself, so a caller must not hold it; WriteText and WriteJson call it only after
// Sort has released the lock.
size_t CFindings::Count(eSeverity severity) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<size_t>(std::count_if(m_findings.begin(), m_findings.end(),
                                             [&](const sFinding_t& f) { return f.severity == severity; }));
}

// Findings of one file stay in the order they were found; the threads'
// images come in any order.
void CFindings::Sort() const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::stable_sort(m_findings.begin(), m_findings.end(),
                     [](const sFinding_t& a, const sFinding_t& b) { return a.file < b.file; });
    std::sort(m_images.begin(), m_images.end(),
              [](const sImageInfo_t& a, const sImageInfo_t& b) { return a.file < b.file; });
}

void CFindings::WriteText(FILE* out, const std::string& folder) const {
    Sort();
    for (const sFinding_t& f : m_findings) {
        fprintf(out, "%s: %s: %s\n", f.severity == eSeverity::Error ? "error" : "warning", f.file.c_str(),
                f.message.c_str());
    }
    // Totals are summed in 64 bits because each image's frame count and memory are 32-bit, and
    // many images together can pass 2^32.
    uint64_t frames = 0, memory = 0;
    for (const sImageInfo_t& image : m_images) {
        frames += image.frames;
        memory += image.memory;
    }
    const size_t errors = Count(eSeverity::Error), warnings = Count(eSeverity::Warning);
    // Example: one image of 3 frames and 4096 bytes gives "1 image decoded (3 frames, 4096 bytes
    // of blocks); ", and the problem counts follow on the same line.
    fprintf(out, "%s: %zu image%s decoded (%" PRIu64 " frames, %" PRIu64 " bytes of blocks); ", folder.c_str(),
            m_images.size(), m_images.size() == 1 ? "" : "s", frames, memory);
    if (errors + warnings == 0)
        fprintf(out, "no problems\n");
    else
        fprintf(out, "%zu error%s, %zu warning%s\n", errors, errors == 1 ? "" : "s", warnings,
                warnings == 1 ? "" : "s");
}

void CFindings::WriteJson(FILE* out, const std::string& folder) const {
    Sort();
    fprintf(out, "{\n  \"folder\": %s,\n  \"errors\": %zu,\n  \"warnings\": %zu,\n  \"problems\": [",
            JsonString(folder).c_str(), Count(eSeverity::Error), Count(eSeverity::Warning));
    for (size_t i = 0; i < m_findings.size(); ++i) {
        const sFinding_t& f = m_findings[i];
        // Every item but the first is preceded by a comma and each starts on its own line, so the
        // array never ends in a trailing comma.
        fprintf(out, "%s\n    {\"severity\": \"%s\", \"file\": %s, \"message\": %s}", i ? "," : "",
                f.severity == eSeverity::Error ? "error" : "warning", JsonString(f.file).c_str(),
                JsonString(f.message).c_str());
    }
    // The closing bracket gets its own indented line only after at least one item; an empty list
    // prints as [].
    fprintf(out, "%s],\n  \"images\": [", m_findings.empty() ? "" : "\n  ");
    for (size_t i = 0; i < m_images.size(); ++i) {
        const sImageInfo_t& image = m_images[i];
        fprintf(
            out,
            "%s\n    {\"file\": %s, \"layout\": \"%s\", \"width\": %d, \"height\": %d, \"frames\": %u, \"memory\": %u}",
            i ? "," : "", JsonString(image.file).c_str(), image.olderLayout ? "older" : "current", image.width,
            image.height, image.frames, image.memory);
    }
    fprintf(out, "%s]\n}\n", m_images.empty() ? "" : "\n  ");
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    // Reading each byte as unsigned char leaves bytes of 0x80 and above unchanged, so UTF-8 text
    // passes through as it is.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}
