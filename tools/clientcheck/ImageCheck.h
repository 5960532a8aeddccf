// Decodes every image of the texture packages and texture folders the way
// the texture manager's loads do (the engine's .tex decoder, the older
// layout's validator, each block's pixels inflated as a draw would), on
// several threads, and notes each image's size, frames and memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/clientcheck/Findings.h"

class CQar;

struct sImageJob_t {
    int package = -1;   // index into the package paths; -1 for a loose file
    std::string path;   // package path, or the engine path of the loose file
    std::string shown;  // as findings name it
};

class CImageCheck {
public:
    // packagePaths: engine paths of the packages the jobs refer to.
    CImageCheck(std::vector<std::string> packagePaths, CFindings& findings);

    void Add(sImageJob_t job) { m_jobs.push_back(std::move(job)); }
    size_t Size() const { return m_jobs.size(); }
    // Decodes everything on 'threads' threads; 'progress' (may be null) is
    // called on the calling thread now and then with the images done.
    void Run(int threads, void (*progress)(size_t done, size_t total));

private:
    void Work();
    void CheckImage(const sImageJob_t& job, std::vector<uint8_t>& bytes, uint8_t* scratch);
    bool ReadImage(const sImageJob_t& job, std::vector<CQar*>& packages, std::vector<uint8_t>& bytes);

    std::vector<std::string> m_packagePaths;
    CFindings& m_findings;
    std::vector<sImageJob_t> m_jobs;
    std::atomic<size_t> m_next{0};
    std::atomic<size_t> m_done{0};
};
