/*
 * Runs the gathered image jobs on worker threads, each claiming the next job index from an atomic
 * counter. A worker reads the image bytes from its package or from disk, decodes them with the
 * engine's .tex decoder and inflates every block. Problems go to the shared findings, and each
 * image that decodes adds its size, frames and memory there. All jobs must be added before Run,
 * since the workers read the job list without a lock.
 */
#include "tools/clientcheck/ImageCheck.h"

#include <chrono>
#include <memory>
#include <thread>

#include "core/ByteOrder.h"
#include "package/Qar.h"
#include "platform/win/File.h"
#include "stream/MemoryStream.h"
#include "texture/TexBlock.h"
#include "texture/TexDecoder.h"
#include "texture/TextureD3D.h"
#include "tools/qar/EntryBytes.h"

namespace {

// No image the encoders write comes near this; a file beyond it is not read.
constexpr uint64_t kMaxImageFileBytes = 256u << 20;

// Deleter for the decoded texture: its blocks are released before the object is deleted, on the
// early returns of CheckImage as well as at its end.
struct TextureRelease {
    void operator()(CTextureD3D* texture) const {
        texture->ReleaseBlocks();
        delete texture;
    }
};

std::string BlockName(uint32_t frame, int block) {
    return "frame " + std::to_string(frame) + " block " + std::to_string(block);
}

}  // namespace

CImageCheck::CImageCheck(std::vector<std::string> packagePaths, CFindings& findings)
    : m_packagePaths(std::move(packagePaths)), m_findings(findings) {}

void CImageCheck::Run(int threads, void (*progress)(size_t done, size_t total)) {
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) workers.emplace_back([this] { Work(); });
    // The calling thread only polls here, every 200 ms, while the workers run.
    while (progress && m_done.load() < m_jobs.size()) {
        progress(m_done.load(), m_jobs.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (std::thread& worker : workers) worker.join();
    // A last call after the joins reports the final count, for example 120 of 120, which the
    // polling loop can miss.
    if (progress) progress(m_done.load(), m_jobs.size());
}

// Each thread opens the packages it needs for itself: a package object
// serves one thread at a time.
void CImageCheck::Work() {
    std::vector<std::unique_ptr<CQar>> owned(m_packagePaths.size());
    std::vector<CQar*> packages(m_packagePaths.size(), nullptr);
    std::unique_ptr<uint8_t[]> scratch(new uint8_t[kInflateScratchSize]);
    std::vector<uint8_t> bytes;
    // m_next++ is an atomic fetch-and-add, so each job index goes to exactly one thread; a thread
    // stops once it draws an index past the end.
    for (size_t i = m_next++; i < m_jobs.size(); i = m_next++) {
        const sImageJob_t& job = m_jobs[i];
        // A thread tries each package at most once: after a failed open, owned is set but packages
        // stays null, so later jobs of that package are not retried and each reports it as
        // unopenable.
        if (job.package >= 0 && !owned[job.package]) {
            owned[job.package] = std::make_unique<CQar>();
            if (owned[job.package]->Open(m_packagePaths[job.package].c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE)) {
                packages[job.package] = owned[job.package].get();
            }
        }
        // m_done also grows when reading fails, so the progress count reaches the job count.
        if (ReadImage(job, packages, bytes)) CheckImage(job, bytes, scratch.get());
        ++m_done;
    }
}

bool CImageCheck::ReadImage(const sImageJob_t& job, std::vector<CQar*>& packages, std::vector<uint8_t>& bytes) {
    if (job.package < 0) {
        if (platform::ReadWholeFile(job.path.c_str(), kMaxImageFileBytes, bytes)) return true;
        m_findings.Add(eSeverity::Error, job.shown, "cannot be read (empty, unreadable or over 256 MiB)");
        return false;
    }
    CQar* qar = packages[job.package];
    // The default message stands when this thread has no open package; otherwise it is passed to
    // ReadEntryBytes, which may replace it.
    std::string error = "the package cannot be opened";
    if (qar && ReadEntryBytes(*qar, qar->FindFile(job.path.c_str()), 0, kMaxImageFileBytes, bytes, &error)) return true;
    m_findings.Add(eSeverity::Error, job.shown, "cannot be read: " + error);
    return false;
}

void CImageCheck::CheckImage(const sImageJob_t& job, std::vector<uint8_t>& bytes, uint8_t* scratch) {
    // Bytes that do not start with the current magic, including files under 4 bytes, are taken as
    // the older layout.
    const bool older = bytes.size() < 4 || ReadU32(bytes.data()) != kTexMagic;
    // A refusal is recorded but decoding still goes on, so one file can report both this and a
    // decode failure.
    if (older && !ValidateOldTex(bytes.data(), bytes.size())) {
        m_findings.Add(eSeverity::Error, job.shown, "the older layout's validator refuses it");
    }
    CMemoryStream stream(bytes.data(), static_cast<unsigned>(bytes.size()), false);
    std::unique_ptr<CTextureD3D, TextureRelease> texture(DecodeTex(stream));
    if (!texture) {
        m_findings.Add(eSeverity::Error, job.shown, "does not decode: not a .tex file, or a refused version or flag");
        return;
    }
    if (texture->GetFrameCount() == 0) {
        m_findings.Add(eSeverity::Error, job.shown, "decodes to no frames (frame count 0 or above 256)");
        return;
    }
    for (uint32_t f = 0; f < texture->GetFrameCount(); ++f) {
        const sTexFrame_t* frame = texture->GetFrame(f);
        const int blocks = frame ? frame->columns * frame->rows : 0;
        if (blocks == 0 || !frame->blocks) {
            m_findings.Add(eSeverity::Error, job.shown, "frame " + std::to_string(f) + " has no blocks");
            continue;
        }
        // For each block the checks run in order: no data, pixels that do not inflate to fill the
        // block (using this thread's scratch buffer), then the warning for a block without a pool.
        for (int b = 0; b < blocks; ++b) {
            const CTexBlock& block = frame->blocks[b];
            if (!block.data || block.dataSize == 0) {
                m_findings.Add(eSeverity::Error, job.shown,
                               BlockName(f, b) + " has no pixel data (the file ends early or breaks a limit)");
            } else if (!BlockPixels(block, scratch)) {
                m_findings.Add(eSeverity::Error, job.shown,
                               BlockName(f, b) + ": its pixel data does not fill its " + std::to_string(block.width) +
                                   "x" + std::to_string(block.height) + " pixels");
            } else if (!block.pool) {
                m_findings.Add(eSeverity::Warning, job.shown,
                               BlockName(f, b) + " fits no device texture size class; it is never drawn");
            }
        }
    }
    // Selecting frame 0 before reading the width and height makes the recorded size that of frame
    // 0.
    texture->SelectFrame(0);
    m_findings.AddImage({job.shown, texture->GetWidth(), texture->GetHeight(), texture->GetFrameCount(),
                         texture->GetMemorySize(), older});
}
