/*
 * Implements the host's download path: the engine's batch messages and single-file requests are
 * parsed into jobs, queued under m_lock up to kMaxJobs, and answered one at a time by the network
 * thread. For each job, the thread builds a download answer from the downloadable callback and
 * hands it to the resource manager. StartNetwork must run before any job is answered, since Answer
 * uses m_resources and m_textures without setting them. StopNetwork sets m_stop and joins. The
 * thread exits only once the queue is empty, so jobs already queued are still answered. The
 * counters are atomics because the network thread writes them while other threads read them.
 */
#include "SoakHost.h"

#include <cstdio>
#include <cstring>

#include "engine/StreamManagerInterface.h"
#include "engine/TexManagerInterface.h"
#include "testing/DownloadAnswer.h"

namespace {

constexpr int kItems = 16;  // library "items"

// Little-endian read. The top byte is widened to uint32_t before the shift by 24, so a byte of
// 0x80 or more does not shift into the sign bit of an int.
uint32_t ReadU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

}  // namespace

SoakHost::SoakHost(std::string clientFolder, std::function<std::vector<uint8_t>(int index)> downloadable)
    : m_clientFolder(std::move(clientFolder)), m_downloadable(std::move(downloadable)) {}

// The joinable check in StopNetwork makes this safe to run when StartNetwork was never called.
SoakHost::~SoakHost() { StopNetwork(); }

void SoakHost::StartNetwork(CStreamManagerInterface* resources, CTexManagerInterface* textures) {
    m_resources = resources;
    m_textures = textures;
    // The thread captures this, so it must be joined before the host is destroyed, which the
    // destructor does.
    m_network = std::thread([this] { Network(); });
}

void SoakHost::StopNetwork() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Setting m_stop under the lock means the network thread's wait predicate cannot miss it
        // between its check and its sleep.
        m_stop = true;
    }
    m_signal.notify_all();
    if (m_network.joinable()) m_network.join();
}

int64_t SoakHost::JobCount() {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int64_t>(m_jobs.size());
}

void SoakHost::ReportException(const char* file, const char* function, int line, CSeException*, const char* what) {
    ++m_reports;
    std::fprintf(stderr, "soak: engine failure in %s (%s:%d)%s%s\n", function ? function : "?", file ? file : "?",
                 line, what ? ": " : "", what ? what : "");
}

// Batch message: u16 code, u16 count, 36 zero bytes, then per image u32
// texture id and u64 key (28 bytes each).
void SoakHost::SendDownloadRequest(const void* message, int length) {
    const auto* bytes = static_cast<const uint8_t*>(message);
    // 40 bytes is the header: two u16 fields and 36 zero bytes.
    if (!bytes || length < 40) return;
    const int count = bytes[2] | bytes[3] << 8;
    // The loop stops at the stated count or at the last whole entry that fits. For length 100:
    // entries end at 68 and 96, and the third would end at 124, so only two are read even if count
    // says five.
    for (int i = 0; i < count && 40 + (i + 1) * 28 <= length; ++i) {
        const uint8_t* entry = bytes + 40 + i * 28;
        // Only the first 12 bytes of each 28-byte entry are used: a u32 id, then the key as low
        // and high u32 halves.
        Queue({static_cast<int32_t>(ReadU32(entry)), ReadU32(entry + 4) | uint64_t(ReadU32(entry + 8)) << 32, true});
    }
}

void SoakHost::RequestDownload(const std::string&, int textureId, int keyLow, int keyHigh, int) {
    // Images outside the items library are ignored here and not counted as refused.
    if (textureId >> 16 != kItems) return;
    // The image is on its way: the texture manager answers "waiting" until
    // the network thread hands it over.
    if (m_textures) m_textures->MarkWaiting(textureId);
    // Casting keyLow to uint32_t before widening keeps a negative int from sign-extending into the
    // key's high half.
    Queue({textureId, uint32_t(keyLow) | uint64_t(uint32_t(keyHigh)) << 32, false});
}

void SoakHost::Queue(const Job& job) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A job past the cap is dropped and counted as refused. The notify happens outside the
        // lock so the woken thread does not block on it.
        if (m_jobs.size() >= kMaxJobs) {
            ++m_refused;
            return;
        }
        m_jobs.push_back(job);
    }
    m_signal.notify_one();
}

void SoakHost::Network() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_signal.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            // The queue can be empty here only when m_stop is set, so the thread leaves only after
            // the backlog is drained.
            if (m_jobs.empty()) return;
            job = m_jobs.front();
            m_jobs.pop_front();
        }
        // The job is answered outside the lock, so Queue is not blocked while an answer is built.
        Answer(job);
    }
}

void SoakHost::Answer(const Job& job) {
    // The low 16 bits give the index. For example, id 0x1007D0 is library 16, index 2000, named
    // "items\020\02000.tex", the same form as soak::ImageName.
    const int index = job.textureId & 0xFFFF;
    // Batched jobs were not filtered by library when queued, so that filter is applied here.
    const std::vector<uint8_t> image = job.textureId >> 16 == kItems ? m_downloadable(index) : std::vector<uint8_t>();
    if (image.empty()) {
        ++m_refused;  // not an image of the server's
        return;
    }
    char name[32];
    std::snprintf(name, sizeof name, "items\\%03d\\%05d.tex", index / 100, index);
    const std::vector<uint8_t> answer =
        DownloadAnswer(name, std::string(image.begin(), image.end()), 0, 0xFFFFFFFFu, job.key);
    const int length = static_cast<int>(answer.size());
    bool stored;
    // A batched answer is saved only if OnDownloadedFile accepts it. A single-file answer is saved
    // with a record carrying the download number and is then decoded, whether or not the save
    // succeeded.
    if (job.batched) {
        stored = m_resources->OnDownloadedFile(answer.data(), length) &&
                 m_resources->SaveDownloadedFileToQar(answer.data(), length, nullptr);
    } else {
        DownloadRecord record{};
        record.textureId = static_cast<uint32_t>(job.textureId);
        record.key = job.key;
        record.number = m_downloadNumber;
        stored = m_resources->SaveDownloadedFileToQar(answer.data(), length, &record);
        m_textures->DecodeTexture(job.textureId, image.data(), static_cast<unsigned>(image.size()));
    }
    if (stored) ++m_stored;
    else ++m_refused;
}
